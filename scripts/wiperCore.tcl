# wiperCore.tcl --
#
#	The rules of disk shrinking that need no window, shared by the Shrink
#	panel (wiper.tcl) and orlith, the terminal program, whose Tcl has no
#	Tk: the host's check whether its disks can be shrunk, the partitions
#	and their order, one partition's preparation in the engine's worker,
#	the run over the selected partitions, the shrink request and the
#	texts that tell the user about them. Nothing here may use Tk.
#
#	State, in the global array wiperDB (its keys are described in
#	wiper.tcl): v.c_pl, w.nb, w.p.<i>.*, nw.nb, nw.p.<i>.*, v.state,
#	wipe.abort (set to 1 by whoever cancels: the window's Cancel, the
#	terminal's Ctrl-C) and wipe.tick (set with it, so that a wait ends).
#
#	wiperText, the texts that both programs show:
#	    unavailable	the host takes no requests, or did not answer
#	    disabled	the host says that its disks cannot be shrunk
#	    none		no partition can be prepared

array set wiperText {
    unavailable "The shrink feature is not available,\n\neither because you are running an\
old version of Orlith (in which case you may consider upgrading Orlith),\n\nor because\
too many communication channels are open (in which case you may want to reboot your\
virtual machine)."
    disabled "The shrink feature is not enabled because one of the virtual hard disks\
of your virtual machine is not shrinkable.\n\nThis can happen if:\n\n* One of your\
disk(s) is not a virtual disk\n\n* One of your virtual disks is not used in persistent\
mode"
    none "You cannot prepare to shrink any of your partition(s)."
}

# wiper_host_check --
#	Asks the host whether its disks can be shrunk ("disk.wiper.enable ").
#	A question that fails (a host that takes no requests, a refusal, or a
#	reply the guest cannot read) leaves the feature not available.
# Results:
#	enabled, disabled or unavailable.
proc wiper_host_check {} {
    if {[catch {rpci "disk.wiper.enable "} enabled]} {
        return unavailable
    }
    if {$enabled == 0} {
        return disabled
    }
    return enabled
}

# wiper_shrink --
#	Asks the host to shrink its disks; returns when the shrink is over.
proc wiper_shrink {} {
    rpci "disk.shrink "
}

# wiper_fill_db --
#	Opens the partition list and records its partitions as wipable or
#	not (the panel closes the list again with its window).
proc wiper_fill_db {} {
    wiper_record_partitions [Partition_Open]
}

# wiper_record_partitions --
#	Records the partitions of an open list as wipable or not, each
#	wipable one selected; the list becomes the program's.
proc wiper_record_partitions {list} {
    global wiperDB
    array unset wiperDB w.p.*
    array unset wiperDB nw.p.*
    set wiperDB(v.c_pl) $list
    set wiperDB(w.nb) 0
    set wiperDB(nw.nb) 0
    foreach partition [Partition_Split $wiperDB(v.c_pl)] {
        lassign [Partition_Prop $partition] mountPoint reason
        if {$reason eq ""} {
            set i $wiperDB(w.nb)
            set wiperDB(w.p.$i.c_p) $partition
            set wiperDB(w.p.$i.mountPoint) $mountPoint
            set wiperDB(w.p.$i.wipe) 1
            incr wiperDB(w.nb)
        } else {
            set i $wiperDB(nw.nb)
            set wiperDB(nw.p.$i.mountPoint) $mountPoint
            set wiperDB(nw.p.$i.why) $reason
            incr wiperDB(nw.nb)
        }
    }
}

# The pace of a preparation's loop: it asks the worker how far it got
# every pollMs; it says that the file system does not answer once one of
# the worker's calls has lasted stallMs; it shows 100 % for doneMs.
array set wiperPace {pollMs 10 stallMs 2000 doneMs 40}

# wiper_wait --
#	Runs the event loop for ms milliseconds, or until Cancel.
proc wiper_wait {ms} {
    global wiperDB
    set id [after $ms {set wiperDB(wipe.tick) 1}]
    vwait wiperDB(wipe.tick)
    after cancel $id
}

# wiper_prepare_one --
#	Prepares wipable partition i (wiperDB(w.p.<i>.*)) in the engine's
#	worker: asks it how far it got every pollMs, waiting in the event loop
#	meanwhile, until it ends or wipe.abort is set. report is a command
#	prefix called with an event and a value: "progress STATUS" (the
#	worker's Wiper_Status) at every poll, "cancelling {}" before the files
#	are given back, "finished 100" at the end.
# Results:
#	A list {result message}: result "" when prepared, "empty" when it had
#	no free space to fill, "error" with the step error as message,
#	"abort" when cancelled, "stalled" when cancelled while its file
#	system did not answer.
proc wiper_prepare_one {i report} {
    global wiperDB
    set state [Wiper_Start $wiperDB(w.p.$i.c_p)]
    set wiperDB(v.state) $state
    while 1 {
        if {$wiperDB(wipe.abort)} {
            {*}$report cancelling {}
            set stalled [expr {[dict get [Wiper_Status $state] waited] >= $::wiperPace(stallMs)}]
            set wiperDB(v.state) ""
            Wiper_Cancel $state
            return [list [expr {$stalled ? "stalled" : "abort"}] ""]
        }
        set status [Wiper_Status $state]
        if {[dict get $status ended]} {
            # The engine releases the state with this answer.
            set wiperDB(v.state) ""
            if {[catch {Wiper_Next $state} progress]} {
                return [list error $progress]
            }
            {*}$report finished $progress
            return [list [expr {[dict get $status written] == 0 ? "empty" : ""}] ""]
        }
        {*}$report progress $status
        # The worker writes on meanwhile; asking often costs little and
        # sees the end of the work soon.
        wiper_wait $::wiperPace(pollMs)
    }
}

# wiper_prepare_selected --
#	Prepares every selected wipable partition (w.p.<i>.wipe 1 when the
#	loop reaches it) in the order of the list: one is a command prefix
#	called with i that prepares it and answers its result. After a
#	partition that was not prepared (error, abort, stalled), goOn is
#	called with the mount points of the selected ones still to come, if
#	any, and answers 1 to go on with them; otherwise they are skipped.
# Results:
#	The outcomes: mount point and result, in turn (wiper_outcome_lines).
proc wiper_prepare_selected {one goOn} {
    global wiperDB
    set outcomes {}
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        if {!$wiperDB(w.p.$i.wipe)} {
            continue
        }
        set result [{*}$one $i]
        lappend outcomes $wiperDB(w.p.$i.mountPoint) $result
        if {$result ni {error abort stalled}} {
            continue
        }
        set remaining {}
        for {set j [expr {$i + 1}]} {$j < $wiperDB(w.nb)} {incr j} {
            if {$wiperDB(w.p.$j.wipe)} {
                lappend remaining $wiperDB(w.p.$j.mountPoint)
            }
        }
        if {[llength $remaining] > 0 && ![{*}$goOn $remaining]} {
            foreach mountPoint $remaining {
                lappend outcomes $mountPoint skipped
            }
            break
        }
    }
    return $outcomes
}

# wiper_outcome_lines --
#	The lines that name the partitions of outcomes (mount point and
#	result, in turn) whose result is one of results, each with what
#	became of it; empty when there is none.
proc wiper_outcome_lines {outcomes results} {
    set why {
        error "(an error ended its preparation)"
        abort "(cancelled)"
        stalled "(cancelled; its file system does not answer, and its space comes back\
when it does)"
        skipped "(not started)"
        empty ""
    }
    set lines ""
    foreach {mountPoint result} $outcomes {
        if {$result in $results} {
            append lines [string trimright "\n\"$mountPoint\" [dict get $why $result]"]
        }
    }
    return $lines
}

# wiper_unprepared_note --
#	What to say before the shrink question about the partitions of
#	outcomes that were not prepared, whose free space the shrink cannot
#	reclaim; empty when every one was.
proc wiper_unprepared_note {outcomes} {
    set unprepared [wiper_outcome_lines $outcomes {error abort stalled skipped}]
    if {$unprepared eq ""} {
        return ""
    }
    return "These partitions were not prepared, so shrinking does not reclaim their\
free space:\n$unprepared"
}

# wiper_shrink_question --
#	The shrink question after a run with these outcomes: the question,
#	after the note on the partitions not prepared.
proc wiper_shrink_question {outcomes question} {
    set note [wiper_unprepared_note $outcomes]
    if {$note ne ""} {
        return "$note\n\n$question"
    }
    return $question
}

# wiper_shrink_done --
#	What to say once the shrink after a run with these outcomes is over.
proc wiper_shrink_done {outcomes} {
    set unprepared [wiper_outcome_lines $outcomes {error abort stalled skipped}]
    set text "The shrink process completed."
    if {$unprepared ne ""} {
        set text "The shrink process ended, but these partitions could not be\
prepared, so their free space was not reclaimed:\n$unprepared"
    }
    set empty [wiper_outcome_lines $outcomes empty]
    if {$empty ne ""} {
        if {$unprepared eq ""} {
            set text "The shrink process ended."
        }
        append text "\n\nThese partitions had no free space to prepare:\n$empty"
    }
    return $text
}

# wiper_step_error_text --
#	What to say of a step error of mountPoint's preparation: a file that
#	could not be created ("error.create") gets its own explanation.
proc wiper_step_error_text {mountPoint message} {
    if {$message eq "error.create"} {
        return "Unable to create a file in the \"$mountPoint\" directory.\n\nPlease check\
that the user who runs Orlith Tools for FreeBSD has the right to write in that\
directory.\n\nAlternatively, you may want to run Orlith Tools for FreeBSD as the super\
user (root)."
    }
    return "The following error occured: \"${message}\"."
}
