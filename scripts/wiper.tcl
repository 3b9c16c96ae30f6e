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
#	    v.c_pl		the partition list, open while the panel lives;
#				made anew when the mount table has changed
#				(wiper_refresh)
#	    w.nb		number of wipable partitions; for each i:
#	    w.p.<i>.c_p		its partition handle
#	    w.p.<i>.mountPoint	its mount point
#	    w.p.<i>.wipe	1 when selected (its check box)
#	    nw.nb		number of other partitions; for each i:
#	    nw.p.<i>.mountPoint, nw.p.<i>.why
#	    v.wiping		1 while a preparation runs
#	    wipe.abort		set to 1 by the progress window's Cancel
#	    wipe.tick		written when the wiping loop's wait ends
#	    v.state		the wiper state of the partition being prepared,
#				empty when none is alive
#	    fit.<grid>		the width of the table <grid> (a page's
#				frame "in") that its cells were last fitted to
#
#	A table fits its page: a mount point too long for its column is
#	shortened in its middle with "...", the whole path shown in a tip
#	while the pointer is on it, and a reason wraps within its column.
#
#	The list follows the mount table: showing the Shrink tab and pressing
#	"Prepare to shrink" make it anew when the table has changed since it
#	was made, so that a stick mounted meanwhile appears and one unmounted
#	goes.

# wiper_init --
#	Builds the panel in window, unless the host says that shrinking is
#	not enabled.
proc wiper_init {window} {
    global wiperDB

    # Ask the host whether its disks can be shrunk. A question that
    # fails (refused, or a reply the guest cannot read) leaves the feature
    # not available.
    set wiperDB(g) $window
    if {[catch {rpci "disk.wiper.enable "} enabled]} {
        wiper_not_available $window
        return
    }
    if {$enabled == 0} {
        label $window.notWipable -wraplength [scaled 300] -justify left -text "The shrink feature\
is not enabled because one of the virtual hard disks of your virtual machine is not\
shrinkable.\n\nThis can happen if:\n\n* One of your disk(s) is not a virtual disk\n\n*\
One of your virtual disks is not used in persistent mode"
        pack $window.notWipable -expand 1
        return
    }

    # Table parameters and the partitions.
    set wiperDB(p.partitions_per_page) 7
    set wiperDB(p.grid.width) 1
    set wiperDB(p.grid.color) black
    set wiperDB(p.spacing) 2
    wiper_fill_db
    bind $window <Destroy> {+if {"%W" eq $wiperDB(g)} {Partition_Close $wiperDB(v.c_pl)}}

    # The button, before the first tab: adding a tab runs
    # wiper_update_wipe_button.
    set wiperDB(v.wiping) 0
    set wiperDB(v.state) ""
    button $window.wipe -text "Prepare to shrink" -command wiper_prepare

    # The inner tabs and their pages.
    tabs $window.t -width [scaled 324] -height [scaled 273] -onActivate "wiper_update_wipe_button"
    pack $window.t -expand 1 -fill both -padx 2 -pady 2
    set wiperDB(g.w) [$window.t add "Supported partitions"]
    set wiperDB(g.nw) [$window.t add "Unsupported partitions"]
    wiper_build_wipable
    wiper_build_non_wipable
    pack $window.wipe -side bottom -anchor s -padx 1 -pady 1

    # Tab follows the stacking order of siblings: on top of them, the
    # button comes after the inner tabs and the check boxes.
    raise $window.wipe
}

# wiper_not_available --
#	Fills the Shrink page with the text that the feature is not
#	available: the host takes no requests, or did not answer the
#	question whether its disks can be shrunk.
proc wiper_not_available {window} {
    label $window.notAvail -wraplength [scaled 300] -justify left -text "The shrink feature is not\
available,\n\neither because you are running an old version of Orlith (in which case\
you may consider upgrading Orlith),\n\nor because too many communication channels are\
open (in which case you may want to reboot your virtual machine)."
    pack $window.notAvail -expand 1
}

# wiper_fill_db --
#	Opens the partition list, closed again with the panel's window, and
#	records its partitions as wipable or not.
proc wiper_fill_db {} {
    wiper_record_partitions [Partition_Open]
}

# wiper_record_partitions --
#	Records the partitions of an open list as wipable or not, each
#	wipable one selected; the list becomes the panel's.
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

# wiper_refresh --
#	Makes the partition list anew when the mount table has changed since
#	it was made, and the pages with it. A wipable partition still listed
#	keeps its check box as it was; a new one is selected when select is
#	1. Nothing happens while a preparation runs (closing the list would
#	end it), nor when no new list can be made: the old one stays.
# Results:
#	1 when the list was made anew, else 0.
proc wiper_refresh {select} {
    global wiperDB
    if {![info exists wiperDB(v.c_pl)] || $wiperDB(v.wiping)
            || ![Partition_Changed $wiperDB(v.c_pl)] || [catch Partition_Open list]} {
        return 0
    }
    set chosen {}
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        dict set chosen $wiperDB(w.p.$i.mountPoint) $wiperDB(w.p.$i.wipe)
    }
    set old $wiperDB(v.c_pl)
    wiper_record_partitions $list
    Partition_Close $old
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        set wiperDB(w.p.$i.wipe) $select
        if {[dict exists $chosen $wiperDB(w.p.$i.mountPoint)]} {
            set wiperDB(w.p.$i.wipe) [dict get $chosen $wiperDB(w.p.$i.mountPoint)]
        }
    }

    # The pages, built again in the same inner tabs.
    wiper_tip_hide
    array unset wiperDB fit.*
    destroy {*}[winfo children $wiperDB(g.w)] {*}[winfo children $wiperDB(g.nw)]
    wiper_build_wipable
    wiper_build_non_wipable
    return 1
}

# wiper_tab_shown --
#	The main tab widget's activation script: showing the Shrink tab
#	brings its list up to date.
proc wiper_tab_shown {tabs} {
    if {[$tabs getActiveByName] eq "Shrink"} {
        wiper_refresh 1
    }
}

# wiper_prepare --
#	The button's command: the list brought up to date first, then one
#	run. A partition that appears only now is not selected, since the
#	user has not seen it.
proc wiper_prepare {} {
    wiper_refresh 0
    wiper_run
}

# wiper_build_wipable --
#	The pages of "Supported partitions".
proc wiper_build_wipable {} {
    global wiperDB
    wiper_build_pages $wiperDB(g.w) $wiperDB(w.nb) \
            "You cannot prepare to shrink any of your partition(s)." \
            [list "Prepare to shrink" "Mount point"] wiper_wipable_row wiper_fit_wipable
}

# wiper_build_non_wipable --
#	The pages of "Unsupported partitions".
proc wiper_build_non_wipable {} {
    global wiperDB
    wiper_build_pages $wiperDB(g.nw) $wiperDB(nw.nb) \
            "You can prepare to shrink all your partition(s)." \
            [list "Mount point" "Explanation"] wiper_non_wipable_row wiper_fit_non_wipable
}

# wiper_wipable_row, wiper_non_wipable_row --
#	The two cells of partition i's row, made as cell0 and cell1.
proc wiper_wipable_row {i cell0 cell1} {
    global wiperDB
    checkbutton $cell0 -text "" -onvalue 1 -offvalue 0 -variable wiperDB(w.p.$i.wipe)
    label $cell1 -text $wiperDB(w.p.$i.mountPoint)
}
proc wiper_non_wipable_row {i cell0 cell1} {
    global wiperDB
    label $cell0 -text $wiperDB(nw.p.$i.mountPoint)
    label $cell1 -text $wiperDB(nw.p.$i.why) -justify left
}

# wiper_build_pages --
#	Builds the table of count partitions in page frames of frame, seven
#	rows a page, with headers and, for more than one page, navigation;
#	rowProc makes the cells of a row, and fitProc fits them to the
#	table's width whenever that changes. An empty list shows emptyText.
proc wiper_build_pages {frame count emptyText headers rowProc fitProc} {
    global wiperDB
    set perPage $wiperDB(p.partitions_per_page)
    set gap $wiperDB(p.spacing)
    set line $wiperDB(p.grid.width)
    set color $wiperDB(p.grid.color)

    # Nothing to list.
    if {$count == 0} {
        label $frame.no -text $emptyText
        pack $frame.no -expand 1
        return
    }
    set pageMax [expr {($count - 1) / $perPage}]
    for {set page 0} {$page <= $pageMax} {incr page} {
        # The grid: cells 1 pixel apart in a black frame. Its width is
        # the page's, whatever the cells ask for; they are fitted to it.
        set p $frame.p$page
        frame $p
        frame $p.l -background $color
        pack $p.l -padx $gap -pady $gap -expand 1 -fill x
        set in $p.l.in
        frame $in -background $color
        pack $in -padx $line -pady $line -expand 1 -fill x
        bind $in <Configure> [list wiper_fit_table $fitProc $page $in %w]

        # The headers.
        foreach column {0 1} header $headers {
            label $in.r0c$column -text $header -background gray60
            grid $in.r0c$column -row 0 -column $column -sticky nsew -padx $line -pady $line
            grid columnconfigure $in $column -weight 1
        }

        # The partitions of this page.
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

        # Navigation between pages.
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

    # The first page.
    wiper_switch_page "" $frame.p0
}

# wiper_fit_table --
#	The table in has become width pixels wide: its cells are fitted to
#	it by fitProc, once for each new width. The cells' own padding
#	(1 pixel of grid line on each side of each of the two) is taken off.
proc wiper_fit_table {fitProc page in width} {
    global wiperDB
    if {[info exists wiperDB(fit.$in)] && $wiperDB(fit.$in) == $width} {
        return
    }
    set wiperDB(fit.$in) $width
    set inner [expr {$width - 4 * $wiperDB(p.grid.width)}]
    set first [expr {$page * $wiperDB(p.partitions_per_page)}]
    set rows [expr {[llength [grid slaves $in -column 0]] - 1}]
    $fitProc $in $first $rows $inner
}

# wiper_fit_wipable --
#	Supported partitions: the check boxes keep their column, as wide as
#	its header, and the mount points share the rest.
proc wiper_fit_wipable {in first rows inner} {
    global wiperDB
    set room [expr {$inner - [winfo reqwidth $in.r0c0]}]
    for {set row 1} {$row <= $rows} {incr row} {
        set i [expr {$first + $row - 1}]
        wiper_fit_label $in.r${row}c1 $wiperDB(w.p.$i.mountPoint) $room
    }
}

# wiper_fit_non_wipable --
#	Unsupported partitions: the mount points take what the longest of
#	them needs, but no more than half, and the reasons wrap in the rest.
proc wiper_fit_non_wipable {in first rows inner} {
    global wiperDB
    set need [winfo reqwidth $in.r0c0]
    for {set row 1} {$row <= $rows} {incr row} {
        set i [expr {$first + $row - 1}]
        set cell $in.r${row}c0
        set need [expr {max($need, [font measure [$cell cget -font] \
                $wiperDB(nw.p.$i.mountPoint)] + [wiper_label_frame $cell])}]
    }
    set mountWidth [expr {min($need, $inner / 2)}]
    set reasonWidth [expr {$inner - $mountWidth}]
    for {set row 1} {$row <= $rows} {incr row} {
        set i [expr {$first + $row - 1}]
        wiper_fit_label $in.r${row}c0 $wiperDB(nw.p.$i.mountPoint) $mountWidth
        set cell $in.r${row}c1
        $cell configure -wraplength [expr {max(1, $reasonWidth - [wiper_label_frame $cell])}]
    }
}

# wiper_label_frame --
#	The pixels of a label's width that are not its text: border,
#	padding and focus ring, on both sides.
proc wiper_label_frame {label} {
    set sum 0
    foreach option {-borderwidth -padx -highlightthickness} {
        incr sum [winfo pixels $label [$label cget $option]]
    }
    expr {2 * $sum}
}

# wiper_fit_label --
#	Shows text in label within width pixels: whole when it fits, else
#	shortened in its middle, the whole text then shown in a tip while
#	the pointer is on the label.
proc wiper_fit_label {label text width} {
    set shown [wiper_shorten $text [$label cget -font] \
            [expr {$width - [wiper_label_frame $label]}]]
    $label configure -text $shown
    if {$shown eq $text} {
        bind $label <Enter> {}
        bind $label <Leave> {}
    } else {
        bind $label <Enter> [list wiper_tip_show $label $text]
        bind $label <Leave> wiper_tip_hide
    }
}

# wiper_shorten --
#	The text, or as much of its beginning and its end as fits within
#	width pixels in font with "..." between them (the beginning one
#	character longer when the count is odd); at least "...".
proc wiper_shorten {text font width} {
    if {[font measure $font $text] <= $width} {
        return $text
    }
    # The most characters kept that still fit, found by halving.
    set low 0
    set high [expr {[string length $text] - 1}]
    while {$low < $high} {
        set n [expr {($low + $high + 1) / 2}]
        if {[font measure $font [wiper_middle_cut $text $n]] <= $width} {
            set low $n
        } else {
            set high [expr {$n - 1}]
        }
    }
    wiper_middle_cut $text $low
}

# wiper_middle_cut --
#	The text with all but n of its characters replaced by "..." in its
#	middle.
proc wiper_middle_cut {text n} {
    set head [expr {($n + 1) / 2}]
    set tail [expr {$n / 2}]
    set end [expr {$tail > 0 ? [string range $text end-[expr {$tail - 1}] end] : ""}]
    string cat [string range $text 0 [expr {$head - 1}]] ... $end
}

# wiper_tip_show, wiper_tip_hide --
#	The tip with a cell's whole text, below and right of the pointer
#	and kept on the screen; it goes when the pointer leaves the cell.
proc wiper_tip_show {cell text} {
    wiper_tip_hide
    toplevel .wiper_tip -background black -borderwidth 0
    wm overrideredirect .wiper_tip 1
    label .wiper_tip.l -text $text -background #ffffe0 -justify left
    pack .wiper_tip.l -padx 1 -pady 1
    update idletasks
    lassign [winfo pointerxy $cell] x y
    set x [expr {min($x + 12, [winfo screenwidth $cell] - [winfo reqwidth .wiper_tip])}]
    set y [expr {$y + 16}]
    if {$y + [winfo reqheight .wiper_tip] > [winfo screenheight $cell]} {
        set y [expr {$y - 24 - [winfo reqheight .wiper_tip]}]
    }
    wm geometry .wiper_tip +[expr {max(0, $x)}]+[expr {max(0, $y)}]
}
proc wiper_tip_hide {} {
    destroy .wiper_tip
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

    # Something to do?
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

    # The partitions, each as selected when the loop reaches it; what
    # became of each: prepared, empty, error, abort, stalled (cancelled
    # while its file system did not answer) or skipped.
    set outcomes {}
    for {set i 0} {$i < $wiperDB(w.nb)} {incr i} {
        if {!$wiperDB(w.p.$i.wipe)} {
            continue
        }
        set check [wiper_check_button $i]
        $check configure -state disabled
        set result [wiper_wipe_one $i]
        $check configure -state normal
        lappend outcomes $wiperDB(w.p.$i.mountPoint) $result
        if {$result in {error abort stalled}} {
            set remaining {}
            for {set j [expr {$i + 1}]} {$j < $wiperDB(w.nb)} {incr j} {
                if {$wiperDB(w.p.$j.wipe)} {
                    lappend remaining $wiperDB(w.p.$j.mountPoint)
                }
            }
            if {[llength $remaining] > 0 && [DialogWin .wiper_abort "Question" \
                    "Do you want to prepare to shrink the remaining selected partitions?" \
                    {} 0 "Yes" "No"] == 1} {
                foreach mountPoint $remaining {
                    lappend outcomes $mountPoint skipped
                }
                break
            }
        }
    }

    # The shrink itself, also after errors and cancellations; the question
    # and the end name the partitions that were not prepared, whose free
    # space the shrink cannot reclaim.
    set unprepared [wiper_outcome_lines $outcomes {error abort stalled skipped}]
    set question "Do you want to shrink your virtual hard disk(s) now?"
    if {$unprepared ne ""} {
        set question "These partitions were not prepared, so shrinking does not reclaim\
their free space:\n$unprepared\n\n$question"
    }
    if {[DialogWin .wiper_shrink "Question" $question {} 0 "Yes" "No"] == 0} {
        update
        rpci "disk.shrink "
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
        DialogWin .wiper_shrinkDone "Information" $text {} 0 "OK"
    }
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

# wiper_progress_window --
#	The progress window of one partition: the bar and a Cancel button
#	that sets wipe.abort. Escape, and closing the window from the window
#	manager, cancel too.
proc wiper_progress_window {mountPoint} {
    global wiperDB
    toplevel .wiper_wipe
    wm title .wiper_wipe "Please wait..."
    wm protocol .wiper_wipe WM_DELETE_WINDOW {set wiperDB(wipe.abort) 1; set wiperDB(wipe.tick) 1}
    frame .wiper_wipe.f
    pack .wiper_wipe.f -expand 1 -fill both -padx 4 -pady 4
    progress_bar .wiper_wipe.f.p -text "Preparing to shrink \"$mountPoint\"... (__SET__%)"
    pack .wiper_wipe.f.p -expand 1 -fill both -padx 4 -pady 4
    set wiperDB(wipe.abort) 0
    # What the window says while the file system does not answer.
    label .wiper_wipe.f.note -text "" -justify left -wraplength [scaled 300]
    pack .wiper_wipe.f.note -padx 4
    button .wiper_wipe.f.b -text "Cancel" -default active \
            -command {set wiperDB(wipe.abort) 1; set wiperDB(wipe.tick) 1}
    pack .wiper_wipe.f.b -padx 4 -pady 4
    # Through the button, which does nothing once it is disabled
    # ("Cancelling...").
    bind .wiper_wipe <Escape> {.wiper_wipe.f.b invoke}
}

# The pace of a preparation's loop: it asks the worker how far it got
# every pollMs; it says that the file system does not answer once one of
# the worker's calls has lasted stallMs; it shows 100 % for doneMs.
array set wiperPace {pollMs 10 stallMs 2000 doneMs 40}

# wiper_wipe_one --
#	Prepares a wipable partition under a progress window; partition is
#	its number <i> in wiperDB(w.p.<i>.*), not its handle. The work runs
#	in the engine's worker: the loop only asks it how far it got, and
#	waits in the event loop between two questions, so the window works
#	whatever the file system does.
# Results:
#	"" when finished, "empty" when it had no free space to fill, "error"
#	after an error, "abort" when cancelled, "stalled" when cancelled
#	while its file system did not answer.
proc wiper_wipe_one {partition} {
    global wiperDB
    set mountPoint $wiperDB(w.p.$partition.mountPoint)

    # The progress window.
    wiper_progress_window $mountPoint

    set state [Wiper_Start $wiperDB(w.p.$partition.c_p)]
    set wiperDB(v.state) $state
    while 1 {
        if {$wiperDB(wipe.abort)} {
            .wiper_wipe.f.p configure -text "Cancelling..."
            .wiper_wipe.f.b configure -state disabled
            update
            set stalled [expr {[dict get [Wiper_Status $state] waited] >= $::wiperPace(stallMs)}]
            set wiperDB(v.state) ""
            Wiper_Cancel $state
            destroy .wiper_wipe
            return [expr {$stalled ? "stalled" : "abort"}]
        }
        set status [Wiper_Status $state]
        if {[dict get $status ended]} {
            # The engine releases the state with this answer.
            set wiperDB(v.state) ""
            if {[catch {Wiper_Next $state} progress]} {
                destroy .wiper_wipe
                update
                wiper_step_error $mountPoint $progress
                return error
            }
            # 100 % is drawn and stays up for a few polls of the loop.
            .wiper_wipe.f.p set $progress
            wiper_wait $::wiperPace(doneMs)
            destroy .wiper_wipe
            return [expr {[dict get $status written] == 0 ? "empty" : ""}]
        }
        .wiper_wipe.f.p set [dict get $status progress]
        wiper_show_stall [dict get $status waited]
        # The worker writes on meanwhile; asking often costs the window
        # little and sees the end of the work soon.
        wiper_wait $::wiperPace(pollMs)
    }
}

# wiper_wait --
#	Runs the event loop for ms milliseconds, or until Cancel.
proc wiper_wait {ms} {
    global wiperDB
    set id [after $ms {set wiperDB(wipe.tick) 1}]
    vwait wiperDB(wipe.tick)
    after cancel $id
}

# wiper_show_stall --
#	The progress window's note while the worker has waited waited ms in
#	one call to the file system: from 2 s on, that the file system does
#	not answer and that the space comes back when it does.
proc wiper_show_stall {waited} {
    set text ""
    if {$waited >= $::wiperPace(stallMs)} {
        set text "The file system does not answer (for [expr {$waited / 1000}] s).\
The space that the preparation holds comes back when it answers."
    }
    if {[.wiper_wipe.f.note cget -text] ne $text} {
        .wiper_wipe.f.note configure -text $text
    }
}

# wiper_step_error --
#	The dialog of a step error of mountPoint's preparation.
proc wiper_step_error {mountPoint message} {
    if {$message eq "error.create"} {
        DialogWin .wiper_error "Error" "Unable to create a file in the\
\"$mountPoint\" directory.\n\nPlease check that the user who runs Orlith Tools for\
FreeBSD has the right to write in that directory.\n\nAlternatively, you may want to run\
Orlith Tools for FreeBSD as the super user (root)." {} 0 "OK"
    } else {
        DialogWin .wiper_error "Error" "The following error occured: \"${message}\"." \
                {} 0 "OK"
    }
}
