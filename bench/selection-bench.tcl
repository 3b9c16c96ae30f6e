# selection-bench.tcl --
#
#	Run by toolbox-testshell for selection-bench, on its Xvfb: the time
#	to read a text of 64 KiB to 1 MiB, doubling, from the real toolbox's
#	CLIPBOARD and, side by side in turns, from a plain `xclip -i` owning
#	PRIMARY with the same bytes. The reads are made by one
#	selection-requestor process per turn, SELECTION_BENCH_READS of them in
#	a row, so that no process start hides the cost of the size. Prints
#	per size the median over SELECTION_BENCH_ROUNDS turns of each turn's
#	median microseconds per read, and the ratio to the size before
#	(about 2 for a cost linear in the size). One `xclip -o` of the
#	longest text checks it whole.

testshell_include [file join $env(SELECTION_BENCH_ROOT) tests gui process.tcl]

set rounds $env(SELECTION_BENCH_ROUNDS)
set reads $env(SELECTION_BENCH_READS)
set client [file join $child::build tests gui selection-requestor]
# One, two, three and four bytes of UTF-8: 14 bytes.
set unitHex 61c3a9e282ace697a5f09f98807a

proc toolbox {script} {
    child::ask orlith-toolbox $script 20000
}

# readUs --
#	Microseconds per read of reads UTF8_STRING conversions of a selection
#	in a row, the median of one selection-requestor run; it fails on a
#	short read.
proc readUs {selection bytes} {
    global client reads
    set out [exec timeout 60 $client repeat $reads $selection UTF8_STRING $bytes 30000]
    return [dict get $out median]
}

proc median {values} {
    set sorted [lsort -real $values]
    return [lindex $sorted [expr {[llength $sorted] / 2}]]
}

set host [child::startHost]
child::hostctl $host options set 0x10
set app [child::startToolbox]
child::hostctl $host clipboard set-hex 6f6b
child::hostctl $host pointer grab 10 10
if {![child::until {[toolbox {set selectionBuffer}] eq "ok"} 10000]} {
    error "the toolbox did not take the host text"
}

# measure --
#	Serves units of the text from the toolbox and from an xclip owner and
#	answers the medians of their reads, in us; with check set, reads the
#	toolbox's text once with `xclip -o` and compares it whole.
proc measure {units {check 0}} {
    global rounds unitHex
    set bytes [expr {$units * 14}]
    set text [string repeat [binary format H* $unitHex] $units]
    toolbox [list apply {{hex count} {
        set text [string repeat [binary format H* $hex] $count]
        string length [set ::selectionBuffer [encoding convertfrom utf-8 $text]]
    }} $unitHex $units]
    set path [child::tempPath]
    set channel [open $path wb]
    puts -nonewline $channel $text
    close $channel
    set owner [child::start xclip -quiet -selection primary -i $path]
    child::until {![catch {exec xclip -o -selection primary -t TARGETS}]} 10000
    if {$check} {
        set copy [child::tempPath]
        exec timeout 30 xclip -o -selection clipboard > $copy
        if {[child::slurp $copy] ne $text} {
            error "xclip -o did not read the toolbox's text of $bytes bytes whole"
        }
        set ::checked $bytes
    }
    set times {toolbox {} xclip {}}
    for {set round 0} {$round < $rounds} {incr round} {
        dict lappend times toolbox [readUs CLIPBOARD $bytes]
        dict lappend times xclip [readUs PRIMARY $bytes]
    }
    child::stop $owner
    file delete $path
    list [median [dict get $times toolbox]] [median [dict get $times xclip]]
}

puts "$rounds turns of $reads reads per size and owner"
puts [format "%8s  %10s %7s  %10s %7s  %s" bytes toolbox-us ratio xclip-us ratio toolbox/xclip]
set last {}
set largest [expr {(1 << 20) / 14}]
for {set units [expr {65536 / 14}]} {$units <= $largest} {set units [expr {$units * 2}]} {
    set now [measure $units [expr {$units * 2 > $largest}]]
    set ratios [lmap t $now l $last {
        if {$l eq ""} {string cat -} else {format %.2f [expr {$t / $l}]}
    }]
    puts [format "%8d  %10.1f %7s  %10.1f %7s  %.2f" [expr {$units * 14}] [lindex $now 0] \
        [lindex $ratios 0] [lindex $now 1] [lindex $ratios 1] [expr {[lindex $now 0] / [lindex $now 1]}]]
    flush stdout
    set last $now
}
puts "xclip -o read the toolbox's text of $checked bytes whole"
child::stop $app
child::stopHost $host
exit
