# wiper.tcl --
#
#	The Shrink panel: two pages of partitions, "Supported partitions"
#	with a check box each and "Unsupported partitions" with the reason,
#	and the "Prepare to shrink" button. Preparing a partition fills its
#	free space with zeros (Wiper_Start, Wiper_Next) under a progress
#	window; when every selected partition is done, the panel offers to
#	shrink the virtual disks, one request to the host.
#
#	State, the global array wiperDB:
#	    g			the panel's window (the Shrink tab's page)
#	    g.w, g.nw		pages of the inner tabs "Supported partitions"
#				and "Unsupported partitions"
#	    p.partitions_per_page, p.grid.width, p.grid.color, p.spacing
#				table parameters
#	    v.c_pl		the partition list, open while the panel lives
#	    w.nb		number of wipable partitions; for each i:
#	    w.p.<i>.c_p		its partition handle
#	    w.p.<i>.mountPoint	its mount point
#	    w.p.<i>.wipe	1 when selected (its check box)
#	    nw.nb		number of other partitions; for each i:
#	    nw.p.<i>.mountPoint, nw.p.<i>.why
#	    v.wiping		1 while a preparation runs
#	    wipe.abort		set to 1 by the progress window's Cancel
#	    v.state		the wiper state of the partition being prepared,
#				empty when none is alive

# wiper_init --
#	Builds the panel in window, unless the host says that shrinking is
#	not enabled.
proc wiper_init {window} {
    global wiperDB

    # 1. Ask the host whether its disks can be shrunk.
    set wiperDB(g) $window
    if {[rpci "disk.wiper.enable "] == 0} {
        label $window.notWipable -wraplength 300 -justify left -text "The shrink feature\
is not enabled because one of the virtual hard disks of your virtual machine is not\
shrinkable.\n\nThis can happen if:\n\n* One of your disk(s) is not a virtual disk\n\n*\
One of your virtual disks is not used in persistent mode"
        pack $window.notWipable -expand 1
        return
    }

    # 2. Table parameters and the partitions.
    set wiperDB(p.partitions_per_page) 7
    set wiperDB(p.grid.width) 1
    set wiperDB(p.grid.color) black
    set wiperDB(p.spacing) 2
    wiper_fill_db

    # 3. The button, before the first tab: adding a tab runs
    # wiper_update_wipe_button.
    set wiperDB(v.wiping) 0
    set wiperDB(v.state) ""
    button $window.wipe -text "Prepare to shrink" -command wiper_run

    # 4. The inner tabs and their pages.
    tabs $window.t -width 324 -height 273 -onActivate "wiper_update_wipe_button"
    pack $window.t -expand 1 -fill both -padx 2 -pady 2
    set wiperDB(g.w) [$window.t add "Supported partitions"]
    set wiperDB(g.nw) [$window.t add "Unsupported partitions"]
    wiper_build_wipable
    wiper_build_non_wipable
    pack $window.wipe -side bottom -anchor s -padx 1 -pady 1
}

# wiper_fill_db --
#	Opens the partition list, closed again with the panel's window, and
#	records its partitions as wipable or not.
proc wiper_fill_db {} {
    global wiperDB
    set wiperDB(v.c_pl) [Partition_Open]
    bind $wiperDB(g) <Destroy> [list +if {"%W" eq $wiperDB(g)} \
            [list Partition_Close $wiperDB(v.c_pl)]]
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

# wiper_build_wipable --
#	The pages of "Supported partitions".
proc wiper_build_wipable {} {
    global wiperDB
    wiper_build_pages $wiperDB(g.w) $wiperDB(w.nb) \
            "You cannot prepare to shrink any of your partition(s)." \
            [list "Prepare to shrink" "Mount point"] wiper_wipable_row
}

# wiper_build_non_wipable --
#	The pages of "Unsupported partitions".
proc wiper_build_non_wipable {} {
    global wiperDB
    wiper_build_pages $wiperDB(g.nw) $wiperDB(nw.nb) \
            "You can prepare to shrink all your partition(s)." \
            [list "Mount point" "Explanation"] wiper_non_wipable_row
}

# wiper_wipable_row, wiper_non_wipable_row --
#	The two cells of partition i's row, made as cell0 and cell1.
proc wiper_wipable_row {i cell0 cell1} {
    global wiperDB
    checkbutton $cell0 -variable wiperDB(w.p.$i.wipe)
    label $cell1 -text $wiperDB(w.p.$i.mountPoint)
}
proc wiper_non_wipable_row {i cell0 cell1} {
    global wiperDB
    label $cell0 -text $wiperDB(nw.p.$i.mountPoint)
    label $cell1 -text $wiperDB(nw.p.$i.why)
}

# wiper_build_pages --
#	Builds the table of count partitions in page frames of frame, seven
#	rows a page, with headers and, for more than one page, navigation;
#	rowProc makes the cells of a row. An empty list shows emptyText.
proc wiper_build_pages {frame count emptyText headers rowProc} {
    global wiperDB
    set perPage $wiperDB(p.partitions_per_page)
    set gap $wiperDB(p.spacing)
    set line $wiperDB(p.grid.width)
    set color $wiperDB(p.grid.color)

    # 1. Nothing to list.
    if {$count == 0} {
        label $frame.no -text $emptyText
        pack $frame.no -expand 1
        return
    }
    set pageMax [expr {($count - 1) / $perPage}]
    for {set page 0} {$page <= $pageMax} {incr page} {
        # 2. The grid: cells 1 pixel apart in a black frame.
        set p $frame.p$page
        frame $p
        frame $p.l -background $color
        pack $p.l -padx $gap -pady $gap -expand 1 -fill x
        set in $p.l.in
        frame $in -background $color
        pack $in -padx $line -pady $line -expand 1 -fill x

        # 3. The headers.
        foreach column {0 1} header $headers {
            label $in.r0c$column -text $header -background gray60
            grid $in.r0c$column -row 0 -column $column -sticky nsew -padx $line -pady $line
            grid columnconfigure $in $column -weight 1
        }

        # 4. The partitions of this page.
        for {set row 1} {$row <= $perPage} {incr row} {
            set i [expr {$page * $perPage + $row - 1}]
            if {$i >= $count} {
                break
            }
            $rowProc $i $in.r${row}c0 $in.r${row}c1
            foreach column {0 1} {
                grid $in.r${row}c$column -row $row -column $column -sticky nsew \
                        -padx $line -pady $line
            }
        }

        # 5. Navigation between pages.
        if {$pageMax > 0} {
            frame $p.pn
            pack $p.pn -anchor e
            button $p.pn.prev -text "< Previous" \
                    -command [list wiper_switch_page $p $frame.p[expr {$page - 1}]]
            if {$page == 0} {
                $p.pn.prev configure -state disabled
            }
            pack $p.pn.prev -side left -padx 1 -pady 1
            label $p.pn.label -text "Page [expr {$page + 1}] of [expr {$pageMax + 1}]"
            pack $p.pn.label -side left -padx $gap -pady $gap
            button $p.pn.next -text "Next >" \
                    -command [list wiper_switch_page $p $frame.p[expr {$page + 1}]]
            if {$page == $pageMax} {
                $p.pn.next configure -state disabled
            }
            pack $p.pn.next -side right -padx 1 -pady 1
        }
    }

    # 6. The first page.
    wiper_switch_page "" $frame.p0
}

# wiper_switch_page --
#	Shows page new in place of page old (old may be empty).
proc wiper_switch_page {old new} {
    if {$old ne ""} {
        pack forget $old
    }
    pack $new -expand 1 -fill x
}

# wiper_update_wipe_button --
#	The button works only on the "Supported partitions" tab and while no
#	preparation runs.
proc wiper_update_wipe_button {} {
    global wiperDB
    set state disabled
    if {[$wiperDB(g).t getActiveByIndex] == 0 && !$wiperDB(v.wiping)} {
        set state normal
    }
    $wiperDB(g).wipe configure -state $state
}

# wiper_run --
#	The button's command: one run of wiper_wipe with the button disabled.
#	An error that escapes the run still reaches the background-error
#	dialog, but the panel first recovers: no progress window, no wiper
#	state left holding space, the button usable again.
proc wiper_run {} {
    global wiperDB
    set wiperDB(v.wiping) 1
    wiper_update_wipe_button
    set failed [catch wiper_wipe message options]
    if {$failed} {
        destroy .wiper_wipe
        if {$wiperDB(v.state) ne ""} {
            catch {Wiper_Cancel $wiperDB(v.state)}
            set wiperDB(v.state) ""
        }
    }
    set wiperDB(v.wiping) 0
    wiper_update_wipe_button
    if {$failed} {
        return -options $options $message
    }
}

# wiper_check_button --
#	The check box of wipable partition i.
proc wiper_check_button {i} {
    global wiperDB
    set perPage $wiperDB(p.partitions_per_page)
    set page [expr {$i / $perPage}]
    set row [expr {$i % $perPage + 1}]
    return $wiperDB(g.w).p$page.l.in.r${row}c0
}

# wiper_wipe --
#	Prepares every selected partition in turn, then asks whether to
#	shrink now.
proc wiper_wipe {} {
    global wiperDB

    # 1. Something to do?
    if {$wiperDB(w.nb) == 0} {
        DialogWin .wiper_nothing "Information" \
                "You cannot prepare to shrink any of your partition(s)." {} 0 "OK"
        return
    }
    set selected 0
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        incr selected $wiperDB(w.p.$i.wipe)
    }
    if {$selected == 0} {
        DialogWin .wiper_nothing "Information" "Please select the \"Supported partitions\"\
tab, and depress at least one check box in the \"Prepare to shrink\" column." {} 0 "OK"
        return
    }

    # 2. The partitions, each as selected when the loop reaches it.
    set failed {}
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        if {!$wiperDB(w.p.$i.wipe)} {
            continue
        }
        set check [wiper_check_button $i]
        $check configure -state disabled
        set result [wiper_wipe_one $i]
        $check configure -state normal
        if {$result eq "error"} {
            lappend failed $wiperDB(w.p.$i.mountPoint)
        }
        if {$result eq "error" || $result eq "abort"} {
            set remaining 0
            for {set j [expr {$i + 1}]} {$j < $wiperDB(w.nb)} {incr j} {
                incr remaining $wiperDB(w.p.$j.wipe)
            }
            if {$remaining > 0 && [DialogWin .wiper_abort "Question" \
                    "Do you want to prepare to shrink the remaining selected partitions?" \
                    {} 0 "Yes" "No"] == 1} {
                break
            }
        }
    }

    # 3. The shrink itself, also after errors and cancellations. A
    # partition that failed kept its free space: the end does not say that
    # all went well.
    if {[DialogWin .wiper_shrink "Question" \
            "Do you want to shrink your virtual hard disk(s) now?" {} 0 "Yes" "No"] == 0} {
        update
        rpci "disk.shrink "
        set text "The shrink process completed."
        if {[llength $failed] > 0} {
            set text "The shrink process ended, but these partitions could not be\
prepared, so their free space was not reclaimed:\n"
            foreach mountPoint $failed {
                append text "\n\"$mountPoint\""
            }
        }
        DialogWin .wiper_shrinkDone "Information" $text {} 0 "OK"
    }
}

# wiper_progress_window --
#	The progress window of one partition: the bar and a Cancel button
#	that sets wipe.abort. Closing the window from the window manager
#	cancels too.
proc wiper_progress_window {mountPoint} {
    global wiperDB
    toplevel .wiper_wipe
    wm title .wiper_wipe "Please wait..."
    wm protocol .wiper_wipe WM_DELETE_WINDOW {set wiperDB(wipe.abort) 1}
    frame .wiper_wipe.f
    pack .wiper_wipe.f -expand 1 -fill both -padx 4 -pady 4
    progress_bar .wiper_wipe.f.p -text "Preparing to shrink \"$mountPoint\"... (__SET__%)"
    pack .wiper_wipe.f.p -expand 1 -fill both -padx 4 -pady 4
    set wiperDB(wipe.abort) 0
    button .wiper_wipe.f.b -text "Cancel" -default active \
            -command {set wiperDB(wipe.abort) 1}
    pack .wiper_wipe.f.b -padx 4 -pady 4
}

# wiper_wipe_one --
#	Prepares wipable partition i under a progress window.
# Results:
#	"" when finished, "error" after an error, "abort" when cancelled.
proc wiper_wipe_one {partition} {
    global wiperDB
    set mountPoint $wiperDB(w.p.$partition.mountPoint)

    # 1. The progress window.
    wiper_progress_window $mountPoint

    # 2. The steps, with the window's events between them.
    set state [Wiper_Start $wiperDB(w.p.$partition.c_p)]
    set wiperDB(v.state) $state
    set updated 0
    while 1 {
        if {$wiperDB(wipe.abort)} {
            .wiper_wipe.f.p configure -text "Cancelling..."
            .wiper_wipe.f.b configure -state disabled
            update
            set wiperDB(v.state) ""
            Wiper_Cancel $state
            destroy .wiper_wipe
            return abort
        }
        if {[catch {Wiper_Next $state} progress]} {
            # The engine has released the state already.
            set wiperDB(v.state) ""
            destroy .wiper_wipe
            update
            if {$progress eq "error.create"} {
                DialogWin .wiper_error "Error" "Unable to create a file in the\
\"$mountPoint\" directory.\n\nPlease check that the user who runs Orlith Tools for\
FreeBSD has the right to write in that directory.\n\nAlternatively, you may want to run\
Orlith Tools for FreeBSD as the super user (root)." {} 0 "OK"
            } else {
                DialogWin .wiper_error "Error" "The following error occured: \"${progress}\"." \
                        {} 0 "OK"
            }
            return error
        }
        if {$progress == 100} {
            set wiperDB(v.state) ""
        }
        .wiper_wipe.f.p set $progress
        # A step takes a few milliseconds, and `update` waits for the X
        # server each time: every 50 ms is enough for the window to
        # repaint and Cancel to be seen, and costs the run nearly nothing.
        set now [clock milliseconds]
        if {$now - $updated >= 50 || $progress == 100} {
            update
            set updated $now
        }
        if {$progress == 100} {
            destroy .wiper_wipe
            return ""
        }
    }
}
