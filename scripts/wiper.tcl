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
#
#	The rules that need no window are in wiperCore.tcl, which orlith, the
#	terminal program, runs too.

source "wiperCore.tcl"

# wiper_init --
#	Builds the panel in window, unless the host says that shrinking is
#	not enabled.
proc wiper_init {window} {
    global wiperDB wiperText

    # Ask the host whether its disks can be shrunk (wiperCore.tcl).
    set wiperDB(g) $window
    switch -- [wiper_host_check] {
        unavailable {
            wiper_not_available $window
            return
        }
        disabled {
            label $window.notWipable -wraplength [scaled 300] -justify left \
                    -text $wiperText(disabled)
            pack $window.notWipable -expand 1
            return
        }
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
    global wiperText
    label $window.notAvail -wraplength [scaled 300] -justify left -text $wiperText(unavailable)
    pack $window.notAvail -expand 1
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
    global wiperDB wiperText
    wiper_build_pages $wiperDB(g.w) $wiperDB(w.nb) $wiperText(none) \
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
    global wiperDB wiperText

    # Something to do?
    if {$wiperDB(w.nb) == 0} {
        DialogWin .wiper_nothing "Information" $wiperText(none) {} 0 "OK"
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

    # The partitions in the order of the list (wiperCore.tcl), each with
    # its check box disabled while it is prepared.
    set outcomes [wiper_prepare_selected wiper_wipe_checked wiper_ask_remaining]

    # The shrink itself, also after errors and cancellations.
    set question [wiper_shrink_question $outcomes \
            "Do you want to shrink your virtual hard disk(s) now?"]
    if {[DialogWin .wiper_shrink "Question" $question {} 0 "Yes" "No"] == 0} {
        update
        wiper_shrink
        DialogWin .wiper_shrinkDone "Information" [wiper_shrink_done $outcomes] {} 0 "OK"
    }
}

# wiper_wipe_checked --
#	Prepares wipable partition i with its check box disabled meanwhile.
proc wiper_wipe_checked {i} {
    set check [wiper_check_button $i]
    $check configure -state disabled
    set result [wiper_wipe_one $i]
    $check configure -state normal
    return $result
}

# wiper_ask_remaining --
#	After a partition that was not prepared: whether to go on with the
#	remaining selected ones. Answers 1 to go on.
proc wiper_ask_remaining {remaining} {
    expr {[DialogWin .wiper_abort "Question" \
            "Do you want to prepare to shrink the remaining selected partitions?" \
            {} 0 "Yes" "No"] != 1}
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

# wiper_wipe_one --
#	Prepares a wipable partition under a progress window; partition is
#	its number <i> in wiperDB(w.p.<i>.*), not its handle. The work runs
#	in the engine's worker (wiper_prepare_one, wiperCore.tcl), and the
#	loop waits in the event loop between two questions to it, so the
#	window works whatever the file system does.
# Results:
#	What became of it, as wiper_prepare_one answers.
proc wiper_wipe_one {partition} {
    global wiperDB
    set mountPoint $wiperDB(w.p.$partition.mountPoint)
    wiper_progress_window $mountPoint
    lassign [wiper_prepare_one $partition wiper_window_report] result message
    destroy .wiper_wipe
    if {$result eq "error"} {
        update
        wiper_step_error $mountPoint $message
    }
    return $result
}

# wiper_window_report --
#	What the progress window shows of a preparation: the worker's status
#	(progress), "Cancelling..." while the files are given back, and
#	100 % for a few polls at the end.
proc wiper_window_report {event value} {
    switch -- $event {
        progress {
            .wiper_wipe.f.p set [dict get $value progress]
            wiper_show_stall [dict get $value waited]
        }
        cancelling {
            .wiper_wipe.f.p configure -text "Cancelling..."
            .wiper_wipe.f.b configure -state disabled
            update
        }
        finished {
            .wiper_wipe.f.p set $value
            wiper_wait $::wiperPace(doneMs)
        }
    }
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
#	The dialog of a step error of mountPoint's preparation
#	(wiper_step_error_text, wiperCore.tcl).
proc wiper_step_error {mountPoint message} {
    DialogWin .wiper_error "Error" [wiper_step_error_text $mountPoint $message] {} 0 "OK"
}
