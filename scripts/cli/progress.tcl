# progress.tcl --
#
#	orlith shrink: the run over the partitions (wiperCore.tcl's rules:
#	the host's check, the order, each preparation in the engine's
#	worker, the shrink request and its texts) with a progress line on a
#	terminal, plain lines elsewhere, a question before the shrink, and
#	Ctrl-C or SIGTERM cancelling.
#
#	State of the partition being prepared, in the array cli::line:
#	    mountPoint	its mount point
#	    start	when it started, in ms
#	    drawn	when the terminal's line was last drawn, in ms
#	    tenth	the next multiple of 10 % that a plain line reports
#	    status	the worker's last Wiper_Status

namespace eval cli {
    variable line
    array set line {}
    # The terminal's line is drawn at most this often, in ms.
    variable redrawMs 100
    # How long a cancelled run waits for its workers to give the space
    # back before it ends, in ms.
    variable givebackMs 10000
}

# cli::shrinkRun --
#	Prepares the named supported partitions (every one when none is
#	named), then shrinks unless the user says no.
proc cli::shrinkRun {yes points} {
    global wiperDB wiperText
    host_probe_rpci
    set check [wiper_host_check]
    if {$check ne "enabled"} {
        cli::fail $wiperText($check)
    }
    wiper_fill_db
    if {$wiperDB(w.nb) == 0} {
        cli::fail $wiperText(none)
    }
    if {[llength $points] > 0} {
        cli::selectPoints $points
    }

    # The run; a termination signal cancels it, and gives back the space
    # of the partition being prepared before the program ends.
    set wiperDB(wipe.abort) 0
    Cli_CatchCancel cli::cancel
    set outcomes [wiper_prepare_selected cli::prepareOne cli::goOn]
    Cli_CatchCancel {}
    if {$cli::signal} {
        exit [expr {128 + $cli::signal}]
    }

    # The shrink.
    set note [wiper_unprepared_note $outcomes]
    if {$note ne ""} {
        cli::say $note
    }
    set unprepared [wiper_outcome_lines $outcomes {error abort stalled skipped}]
    if {$yes || [cli::confirm "Shrink the virtual disk now? \[y/N\] "]} {
        if {[catch wiper_shrink message]} {
            cli::fail "The host did not shrink the virtual disk: $message"
        }
        cli::say [wiper_shrink_done $outcomes]
    }
    if {$unprepared ne ""} {
        cli::fail "Not prepared:[string map {\n " "} $unprepared]"
    }
}

# cli::selectPoints --
#	Selects the wipable partitions at the given mount points alone; a
#	mount point that is no supported partition ends the run before
#	anything is prepared.
proc cli::selectPoints {points} {
    global wiperDB
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        set wiperDB(w.p.$i.wipe) 0
    }
    foreach point $points {
        if {$point ne "/"} {
            set point [string trimright $point /]
        }
        set found 0
        for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
            if {$wiperDB(w.p.$i.mountPoint) eq $point} {
                set wiperDB(w.p.$i.wipe) 1
                set found 1
            }
        }
        for {set i 0} {!$found && $i < $wiperDB(nw.nb)} {incr i} {
            if {$wiperDB(nw.p.$i.mountPoint) eq $point} {
                cli::fail "\"$point\" cannot be prepared: $wiperDB(nw.p.$i.why)."
            }
        }
        if {!$found} {
            cli::fail "No file system is mounted at \"$point\": see \"orlith shrink --list\"."
        }
    }
}

# cli::cancel --
#	The first termination signal during the run: the preparation cancels
#	at its next poll, and no other starts.
proc cli::cancel {signal} {
    global wiperDB
    set cli::signal $signal
    set wiperDB(wipe.abort) 1
    set wiperDB(wipe.tick) 1
}

# cli::goOn --
#	After a partition that was not prepared: the others follow, unless
#	the run was cancelled.
proc cli::goOn {remaining} {
    expr {!$cli::signal}
}

# cli::prepareOne --
#	Prepares wipable partition i with its progress, and says how it
#	ended. Answers its result (wiper_prepare_one).
proc cli::prepareOne {i} {
    global wiperDB
    variable line
    array set line [list mountPoint $wiperDB(w.p.$i.mountPoint) start [clock milliseconds] \
            drawn -1000000 tenth 10 status {progress 0 written 0}]
    cli::draw
    lassign [wiper_prepare_one $i cli::report] result message
    set mountPoint $line(mountPoint)
    switch -- $result {
        "" {
            cli::draw 1
            cli::endLine "Prepared \"$mountPoint\": [cli::summary]."
        }
        empty {
            cli::endLine "\"$mountPoint\" had no free space to prepare."
        }
        abort {
            # The worker gives the space back as soon as its file system
            # lets it; the line says so once it has.
            if {[Cli_AwaitWorkers $cli::givebackMs] == 0} {
                cli::endLine "Cancelled \"$mountPoint\": its space is given back."
            } else {
                cli::endLine "Cancelled \"$mountPoint\": its space comes back when its file\
                        system has closed the files."
            }
        }
        stalled {
            cli::endLine "Cancelled \"$mountPoint\": its file system does not answer, and its\
                    space comes back when it does."
        }
        error {
            cli::endLine "Failed \"$mountPoint\"."
            puts stderr [cli::oneLine [wiper_step_error_text $mountPoint $message]]
        }
    }
    return $result
}

# cli::report --
#	wiper_prepare_one's report: the worker's status at every poll.
proc cli::report {event value} {
    variable line
    switch -- $event {
        progress {
            set line(status) $value
            cli::draw
        }
        cancelling {
            cli::show "Cancelling \"$line(mountPoint)\"..."
        }
        finished {
            dict set line(status) progress 100
        }
    }
}

# cli::draw --
#	The progress of the partition being prepared: on a terminal the line
#	redrawn in place, at most every redrawMs unless forced; elsewhere a
#	plain line at each multiple of 10 %.
proc cli::draw {{force 0}} {
    variable line
    variable tty
    set progress [dict get $line(status) progress]
    if {$tty} {
        set now [clock milliseconds]
        if {$force || $now - $line(drawn) >= $cli::redrawMs} {
            set line(drawn) $now
            cli::show [cli::progressText]
        }
        return
    }
    while {$line(tenth) <= $progress} {
        puts $cli::messages "[cli::progressText $line(tenth)]"
        flush $cli::messages
        incr line(tenth) 10
    }
}

# cli::show --
#	Shows text as the terminal's progress line, in place of the last one;
#	a no-op elsewhere.
proc cli::show {text} {
    if {$cli::tty} {
        # Room is left for the "^C" that the terminal echoes after it.
        puts -nonewline stdout "\r[cli::fit $text [expr {[Cli_Columns] - 3}]]\033\[K"
        flush stdout
    }
}

# cli::fit --
#	The text within width characters, so that a line redrawn in place
#	never wraps: what does not fit is cut from the middle of its quoted
#	mount point (or, without one, from its end).
proc cli::fit {text width} {
    set over [expr {[string length $text] - $width}]
    if {$over <= 0} {
        return $text
    }
    if {[regexp -indices {"([^"]*)"} $text -> quoted]} {
        lassign $quoted from to
        set length [expr {$to - $from + 1}]
        if {$length > $over + 3} {
            set keep [expr {$length - $over - 3}]
            set head [expr {($keep + 1) / 2}]
            set tail [expr {$keep - $head}]
            return [string cat [string range $text 0 [expr {$from + $head - 1}]] ... \
                    [string range $text [expr {$to - $tail + 1}] end]]
        }
    }
    string range $text 0 [expr {$width - 1}]
}

# cli::endLine --
#	Ends the partition's line with text, whole: on a terminal in place of
#	the progress line.
proc cli::endLine {text} {
    if {$cli::tty} {
        puts stdout "\r$text\033\[K"
        flush stdout
    } else {
        cli::say $text
    }
}

# cli::progressText --
#	The progress line: percent (the one given, else the worker's), bytes
#	of zeros written, the rate and the time left.
proc cli::progressText {{percent ""}} {
    variable line
    set progress [dict get $line(status) progress]
    if {$percent eq ""} {
        set percent $progress
    }
    set elapsed [expr {max(1, [clock milliseconds] - $line(start))}]
    set written [dict get $line(status) written]
    set rate [expr {$written * 1000.0 / $elapsed}]
    set left "--:--"
    if {$progress > 0} {
        set left [cli::duration [expr {$elapsed * (100 - $progress) / $progress / 1000}]]
    }
    format "Preparing \"%s\": %3d %%  %s  %s/s  %s left" $line(mountPoint) $percent \
            [cli::bytes $written] [cli::bytes $rate] $left
}

# cli::summary --
#	Bytes written, time taken and rate, for the end of a preparation.
proc cli::summary {} {
    variable line
    set elapsed [expr {max(1, [clock milliseconds] - $line(start))}]
    set written [dict get $line(status) written]
    format "%s of zeros in %.1f s, %s/s" [cli::bytes $written] [expr {$elapsed / 1000.0}] \
            [cli::bytes [expr {$written * 1000.0 / $elapsed}]]
}

# cli::bytes --
#	A number of bytes in MiB (or GiB from 10 GiB on), one decimal.
proc cli::bytes {n} {
    set mib [expr {$n / 1048576.0}]
    if {$mib >= 10240} {
        return [format "%.1f GiB" [expr {$mib / 1024}]]
    }
    format "%.1f MiB" $mib
}

# cli::duration --
#	Seconds as M:SS (H:MM:SS from an hour on).
proc cli::duration {seconds} {
    set seconds [expr {int($seconds)}]
    if {$seconds >= 3600} {
        return [format "%d:%02d:%02d" [expr {$seconds / 3600}] [expr {$seconds / 60 % 60}] \
                [expr {$seconds % 60}]]
    }
    format "%d:%02d" [expr {$seconds / 60}] [expr {$seconds % 60}]
}

# cli::confirm --
#	Asks a yes-or-no question; answers 1 for "y" or "yes" (any case). The
#	answer is read in the event loop, so that a termination signal still
#	ends the program while it waits; the end of the input is a no.
proc cli::confirm {question} {
    puts -nonewline $cli::messages $question
    flush $cli::messages
    set ::cli::answer ""
    set ::cli::answered 0
    fconfigure stdin -blocking 0
    fileevent stdin readable cli::readAnswer
    vwait ::cli::answered
    fileevent stdin readable {}
    if {$::cli::answered == 2 && !$cli::tty} {
        puts $cli::messages ""
    }
    regexp -nocase {^\s*y(es)?\s*$} $::cli::answer
}
proc cli::readAnswer {} {
    if {[gets stdin line] >= 0} {
        set ::cli::answer $line
        set ::cli::answered 1
    } elseif {[eof stdin]} {
        set ::cli::answered 2
    }
}
