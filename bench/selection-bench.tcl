# selection-bench.tcl --
#
#	Run by toolbox-testshell for selection-bench, on its Xvfb: the time
#	`xclip -o` takes to read a text of 64 KiB to 1 MiB, doubling, from the
#	real toolbox's CLIPBOARD and, side by side in turns, from a plain
#	`xclip -i` owning PRIMARY with the same bytes. Prints the median of
#	SELECTION_BENCH_ROUNDS reads per size, less the median read of one
#	14-byte text from the same owner (xclip's start and its round trips,
#	which would hide the cost of the size), and the ratio of that cost
#	to the one of the size before (about 2 for a cost linear in the
#	size).

testshell_include [file join $env(SELECTION_BENCH_ROOT) tests gui process.tcl]

set rounds $env(SELECTION_BENCH_ROUNDS)
# One, two, three and four bytes of UTF-8: 14 bytes.
set unitHex 61c3a9e282ace697a5f09f98807a

proc toolbox {script} {
    proc::ask orlith-toolbox $script 20000
}

# readMs --
#	Milliseconds one `xclip -o` of a selection takes; fails on a short read.
proc readMs {selection bytes} {
    set path [proc::tempPath]
    set started [clock microseconds]
    exec timeout 30 xclip -o -selection $selection > $path
    set took [expr {([clock microseconds] - $started) / 1000.0}]
    set got [file size $path]
    file delete $path
    if {$got != $bytes} {
        error "xclip read $got bytes from $selection, not $bytes"
    }
    return $took
}

proc median {values} {
    set sorted [lsort -real $values]
    return [lindex $sorted [expr {[llength $sorted] / 2}]]
}

set host [proc::startHost]
proc::hostctl $host options set 0x10
set app [proc::startToolbox]
proc::hostctl $host clipboard set-hex 6f6b
proc::hostctl $host pointer grab 10 10
if {![proc::until {[toolbox {set selectionBuffer}] eq "ok"} 10000]} {
    error "the toolbox did not take the host text"
}

# measure --
#	Serves units of the text from the toolbox and from an xclip owner and
#	answers the medians of their reads, in ms.
proc measure {units} {
    global rounds unitHex
    set bytes [expr {$units * 14}]
    toolbox [list apply {{hex count} {
        set text [string repeat [binary format H* $hex] $count]
        string length [set ::selectionBuffer [encoding convertfrom utf-8 $text]]
    }} $unitHex $units]
    set path [proc::tempPath]
    set channel [open $path wb]
    puts -nonewline $channel [string repeat [binary format H* $unitHex] $units]
    close $channel
    set owner [proc::start xclip -quiet -selection primary -i $path]
    proc::until {![catch {exec xclip -o -selection primary -t TARGETS}]} 10000
    set times {toolbox {} xclip {}}
    for {set round 0} {$round < $rounds} {incr round} {
        dict lappend times toolbox [readMs clipboard $bytes]
        dict lappend times xclip [readMs primary $bytes]
    }
    proc::stop $owner
    file delete $path
    list [median [dict get $times toolbox]] [median [dict get $times xclip]]
}

set base [measure 1]
puts [format "one read of 14 bytes: toolbox %.1f ms, xclip %.1f ms" {*}$base]
puts [format "%8s  %10s %7s  %10s %7s  %s" bytes toolbox-ms ratio xclip-ms ratio toolbox/xclip]
set last {}
for {set units [expr {65536 / 14}]} {$units * 14 <= (1 << 20)} {set units [expr {$units * 2}]} {
    set now [lmap t [measure $units] b $base {expr {max($t - $b, 0.01)}}]
    set ratios [lmap t $now l $last {expr {$l eq "" ? "-" : [format %.2f [expr {$t / $l}]]}}]
    puts [format "%8d  %10.2f %7s  %10.2f %7s  %.2f" [expr {$units * 14}] [lindex $now 0] \
        [lindex $ratios 0] [lindex $now 1] [lindex $ratios 1] [expr {[lindex $now 0] / [lindex $now 1]}]]
    flush stdout
    set last $now
}
proc::stop $app
proc::stopHost $host
exit
