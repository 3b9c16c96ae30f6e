# shrink-bench.tcl --
#
#	Run by toolbox-testshell for shrink-bench, in its private mount
#	namespace and on its Xvfb: one run of the Shrink tab of the real
#	toolbox, sandboxed with only the image on SHRINK_BENCH_MOUNT writable,
#	from the click on "Prepare to shrink" to the shrink question.
#	SHRINK_BENCH_MODE "run" prints "bytes seconds answers longest": the
#	bytes of zeros written (the free space less the 22 MiB that the
#	engine leaves), the seconds, how many polls the toolbox answered
#	while its bar ran below 99% and the longest wait for one of those
#	answers in ms. "last" prints "seconds longest lastStep written": the
#	longest wait for any answer during the whole run and the ms from the
#	worker's last write to its end, in ms, and the bytes written. "cancel"
#	clicks Cancel halfway and prints the ms until the bar shows
#	"Cancelling..." and until the shrink question is up.

testshell_include [file join $env(SHRINK_BENCH_ROOT) tests gui process.tcl]
testshell_include [file join $env(SHRINK_BENCH_ROOT) tests wiper images.tcl]

set mp $env(SHRINK_BENCH_MOUNT)
set mode $env(SHRINK_BENCH_MODE)
set margin 0x1600000
set image::work [file dirname $mp]

proc toolbox {script} {
    child::ask orlith-toolbox $script 20000
}
proc clickWidget {w} {
    child::clickAt [toolbox [list apply {{w} {
        list [expr {[winfo rootx $w] + [winfo width $w] / 2}] \
            [expr {[winfo rooty $w] + [winfo height $w] / 2}]
    }} $w]]
}
proc until {script {timeout 120000}} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {![toolbox $script]} {
        if {[clock milliseconds] > $deadline} {
            error "timed out waiting for: $script"
        }
        after 5
    }
}

set host [child::startHost]
set app [child::start {*}[sandbox::command [list $mp] root $child::toolbox]]
if {![child::waitForApp orlith-toolbox 20000]} {
    error "the toolbox did not start"
}
if {[toolbox {set wiperDB(w.p.0.mountPoint)}] ne $mp || [toolbox {set wiperDB(w.nb)}] != 1} {
    error "the toolbox lists another partition to prepare than $mp"
}
toolbox {::tabs::MakeActive .t 2; update}
set free [image::freeBytes $mp]
set button [toolbox {string cat $wiperDB(g) .wipe}]
until [list winfo ismapped $button]

# The toolbox and the host end however the run ends.
try {
    switch -- $mode {
        run {
            set answers 0
            set longest 0
            set started [clock microseconds]
            clickWidget $button
            while 1 {
                set asked [clock milliseconds]
                set answer [toolbox {
                    if {[winfo exists .wiper_shrink]} {
                        set ::_bench done
                    } elseif {[catch {set ::ProgressBar::current_percentage(.wiper_wipe.f.p)} ::_bench]} {
                        set ::_bench none
                    }
                    set ::_bench
                }]
                set waited [expr {[clock milliseconds] - $asked}]
                if {$answer eq "done"} {
                    break
                }
                # While the bar runs below 99%: the last step also closes the
                # files, which the file system takes a moment to free.
                if {[string is integer -strict $answer] && $answer < 99} {
                    incr answers
                    set longest [expr {max($longest, $waited)}]
                }
                after 50
            }
            set seconds [expr {([clock microseconds] - $started) / 1e6}]
            puts "[expr {$free - $margin}] $seconds $answers $longest"
        }
        last {
            # The whole run's longest wait for an answer, and its last step:
            # from the worker's last write to its end (flush, close, the
            # space back), as the polls every 20 ms see them.
            set longest 0
            set lastWrite 0
            set written -1
            set started [clock milliseconds]
            clickWidget $button
            while 1 {
                set asked [clock milliseconds]
                set answer [toolbox {
                    if {[winfo exists .wiper_shrink]} {
                        set ::_bench done
                    } elseif {$wiperDB(v.state) ne ""} {
                        set ::_bench [Wiper_Status $wiperDB(v.state)]
                    } else {
                        set ::_bench none
                    }
                }]
                set now [clock milliseconds]
                set longest [expr {max($longest, $now - $asked)}]
                # The end: the worker says so, or the window has already
                # let the state go.
                if {($answer in {none done} || [dict get $answer ended])
                        && $written >= 0 && ![info exists endedAt]} {
                    set endedAt $now
                }
                if {$answer eq "done"} {
                    break
                }
                if {$answer ne "none" && [dict get $answer written] != $written} {
                    set written [dict get $answer written]
                    set lastWrite $now
                }
                after 20
            }
            puts "[expr {([clock milliseconds] - $started) / 1e3}] $longest\
                [expr {$endedAt - $lastWrite}] $written"
        }
        cancel {
            clickWidget $button
            until {expr {[winfo exists .wiper_wipe.f.p]
                && [set ::ProgressBar::current_percentage(.wiper_wipe.f.p)] >= 50}}
            set clicked [clock milliseconds]
            clickWidget [toolbox {set b .wiper_wipe.f.b}]
            until {expr {![winfo exists .wiper_wipe.f.p]
                || [set ::ProgressBar::text(.wiper_wipe.f.p)] eq "Cancelling..."}}
            set shown [expr {[clock milliseconds] - $clicked}]
            until {winfo exists .wiper_shrink}
            puts "$shown [expr {[clock milliseconds] - $clicked}]"
        }
    }
} finally {
    child::stop $app
    child::stopHost $host
}
exit 0
