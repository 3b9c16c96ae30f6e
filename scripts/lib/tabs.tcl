# tabs.tcl --
#
#	The tab widget: a notebook drawn on a canvas, with a row of labelled
#	tabs along the top and below them one panel frame per tab, of which
#	only the active one is shown. The size is fixed at creation by the
#	canvas options -width and -height.
#
#	tabs <path> ?option value ...? creates a canvas <path>, moves the
#	canvas's widget command to ::tabs::Tabs(<path>) and puts a procedure
#	<path> in its place. That procedure handles
#
#	    <path> add <label>		new tab; returns its empty frame
#	    <path> configure ?option value ...?
#	    <path> getActiveByIndex	index of the active tab, -1 if none
#	    <path> getActiveByName	label of the active tab, empty if none
#
#	and passes every other subcommand on to the canvas.
#
#	From the keyboard: Tab reaches the row of labels like any widget (a
#	ring around one label shows it there), Left and Right move the ring,
#	Space and Return show the page of the label in the ring, and Tab goes
#	on into the page shown. Ctrl+Tab and Ctrl+Shift+Tab show the next and
#	the previous page of the tab widget that holds the focus, from
#	anywhere in its window.

namespace eval ::tabs {
    # The state of every tab widget, keyed by path:
    #
    #   Tabs(_proc)			body of every widget command, with %W
    #				where the widget path goes
    #   Tabs(<path>:_tabs)		the tab labels in the order they were
    #				added; index i is tab i
    #   Tabs(<path>:_active)	index of the active tab, -1 until the
    #				first tab is added
    #   Tabs(<path>:_draw)		1 while a redraw is scheduled, else 0
    #   Tabs(<path>:_onActivate)	script run after every activation, as
    #				-onActivate gave it; empty for none
    #   Tabs(<path>:_focus)		index of the label that the keyboard
    #				ring is on; the active tab's, unless
    #				Left or Right moved it
    #   Tabs(<path>:_ring)		1 while the ring is drawn, else 0
    #
    # The command ::tabs::Tabs(<path>) (not an element of the array) is the
    # canvas's own widget command. Tab i's panel is the frame <path>.f<i>.
    variable Tabs

    set Tabs(_proc) {
        set subcommand [lshift args]
        switch -exact -- $subcommand {
            add {
                return [::tabs::Add %W $args]
            }
            configure {
                return [::tabs::Configure %W $args]
            }
            getActiveByIndex {
                return [::tabs::GetActiveByIndex %W]
            }
            getActiveByName {
                return [::tabs::GetActiveByName %W]
            }
            default {
                return [::tabs::Tabs(%W) $subcommand {*}$args]
            }
        }
    }
}

# tabs --
#
#	Creates the tab widget <w> with the given options and returns <w>.
#	Nothing is drawn until the first tab is added.

proc tabs {w args} {
    variable ::tabs::Tabs

    # The canvas takes the focus for its labels. Its own focus ring
    # would go round the whole widget, page and all; the ring of the
    # labels shows the focus instead, and the canvas keeps its size.
    canvas $w -takefocus 1
    $w configure -highlightcolor [$w cget -highlightbackground]
    bindtags $w [linsert [bindtags $w] 1 Tabs]
    bind [winfo toplevel $w] <Control-Tab> {::tabs::Cycle %W 1; break}
    foreach shiftTab {Control-Shift-Tab Control-ISO_Left_Tab} {
        catch {bind [winfo toplevel $w] <$shiftTab> {::tabs::Cycle %W -1; break}}
    }
    rename $w ::tabs::Tabs($w)
    proc $w {args} [string map [list %W $w] $Tabs(_proc)]

    set Tabs($w:_draw) 0
    set Tabs($w:_tabs) {}
    set Tabs($w:_active) -1
    set Tabs($w:_focus) -1
    set Tabs($w:_ring) 0
    set Tabs($w:_onActivate) {}

    ::tabs::Configure $w $args
    return $w
}

# The keys of the row of labels. The ring shows while the canvas itself
# has the focus. Tk sends the canvas no focus event when the focus moves
# between it and a window inside it; Tab sends it <<TraverseIn>> and
# <<TraverseOut>> (the latter before the focus has moved), and a tab
# widget inside that gains or loses the focus redraws those around it.
# Every change is drawn when Tk is next idle.
bind Tabs <Left> {::tabs::MoveFocus %W -1}
bind Tabs <Right> {::tabs::MoveFocus %W 1}
bind Tabs <space> {::tabs::ActivateFocus %W}
bind Tabs <Return> {::tabs::ActivateFocus %W}
bind Tabs <FocusIn> {::tabs::FocusIn %W}
bind Tabs <<TraverseIn>> {::tabs::FocusIn %W}
bind Tabs <FocusOut> {::tabs::FocusOut %W}
bind Tabs <<TraverseOut>> {::tabs::Redraw %W}

# ::tabs::Add --
#
#	Appends a tab labelled with the first of words (further words are
#	ignored) and creates its empty frame, whose path is returned. The
#	first tab becomes active at once; a later one only asks for a redraw.

proc ::tabs::Add {w words} {
    variable Tabs

    set index [llength $Tabs($w:_tabs)]
    lappend Tabs($w:_tabs) [lindex $words 0]
    set frame [frame $w.f$index]
    if {$index == 0} {
        MakeActive $w 0
    } else {
        Redraw $w
    }
    return $frame
}

# ::tabs::Configure --
#
#	Takes the option words two by two: -onActivate stores its script,
#	every other option goes to the canvas. A missing last value is empty.

proc ::tabs::Configure {w options} {
    variable Tabs

    foreach {option value} $options {
        if {$option eq "-onActivate"} {
            set Tabs($w:_onActivate) $value
        } else {
            ::tabs::Tabs($w) configure $option $value
        }
    }
    return
}

# ::tabs::GetActiveByIndex --
#
#	Returns the index of the active tab, -1 before the first tab.

proc ::tabs::GetActiveByIndex {w} {
    variable Tabs
    return $Tabs($w:_active)
}

# ::tabs::GetActiveByName --
#
#	Returns the label of the active tab, empty before the first tab.

proc ::tabs::GetActiveByName {w} {
    variable Tabs
    return [lindex $Tabs($w:_tabs) $Tabs($w:_active)]
}

# ::tabs::Redraw --
#
#	Schedules one redraw for when Tk is next idle, unless one is already
#	scheduled, so that any number of changes before then draw once.

proc ::tabs::Redraw {w} {
    variable Tabs

    if {!$Tabs($w:_draw)} {
        after idle [list ::tabs::Draw $w]
        set Tabs($w:_draw) 1
    }
}

# ::tabs::MakeActive --
#
#	Makes tab index the active one, schedules a redraw and runs the
#	-onActivate script, if there is one, in this procedure's scope.

proc ::tabs::MakeActive {w index} {
    variable Tabs

    set Tabs($w:_active) $index
    set Tabs($w:_focus) $index
    Redraw $w
    if {$Tabs($w:_onActivate) ne ""} {
        eval $Tabs($w:_onActivate)
    }
}

# ::tabs::FocusIn --
#
#	The canvas, or a window inside it, has got the focus. The ring of a
#	row of labels that comes to have the focus starts on the active tab.

proc ::tabs::FocusIn {w} {
    variable Tabs

    if {[focus] eq $w} {
        set Tabs($w:_focus) $Tabs($w:_active)
    }
    Redraw $w

    # The focus may have come from the labels of the tab widget that
    # holds this one, which had no event when they lost it.
    foreach key [array names Tabs *:_ring] {
        set other [string range $key 0 end-6]
        if {$Tabs($key) && $other ne [focus] && [winfo exists $other]} {
            Redraw $other
        }
    }
}

# ::tabs::FocusOut --
#
#	The canvas, or a window inside it, has lost the focus; it may have
#	gone to the labels of the tab widget that holds this one, which then
#	had no event.

proc ::tabs::FocusOut {w} {
    variable Tabs

    Redraw $w
    set focus [focus]
    if {$focus ne $w && [info exists Tabs($focus:_tabs)]} {
        FocusIn $focus
    }
}

# ::tabs::MoveFocus --
#
#	Moves the ring by step labels, round from the last to the first and
#	back.

proc ::tabs::MoveFocus {w step} {
    variable Tabs

    set count [llength $Tabs($w:_tabs)]
    if {$count > 0} {
        set Tabs($w:_focus) [expr {($Tabs($w:_focus) + $step) % $count}]
        Redraw $w
    }
}

# ::tabs::ActivateFocus --
#
#	Shows the page of the label in the ring, as a click on it does; on
#	the active tab, as a click there, it does nothing.

proc ::tabs::ActivateFocus {w} {
    variable Tabs

    set index $Tabs($w:_focus)
    if {$index >= 0 && $index != $Tabs($w:_active)} {
        MakeActive $w $index
    }
}

# ::tabs::Cycle --
#
#	Ctrl+Tab (step 1) and Ctrl+Shift+Tab (step -1) in the window of
#	focus: shows the next or previous page, round, of the innermost tab
#	widget that holds the focus, or with the focus in none of them, of
#	the outermost one shown in that window; the focus goes to its
#	labels, since it may have been on the page just hidden.

proc ::tabs::Cycle {focus step} {
    variable Tabs

    for {set w $focus} {$w ne ""} {set w [winfo parent $w]} {
        if {[info exists Tabs($w:_tabs)]} {
            break
        }
    }
    if {$w eq ""} {
        set shown {}
        foreach key [array names Tabs *:_tabs] {
            set candidate [string range $key 0 end-6]
            if {[winfo exists $candidate] && [winfo viewable $candidate]
                    && [winfo toplevel $candidate] eq [winfo toplevel $focus]} {
                lappend shown $candidate
            }
        }
        set w [lindex [lsort -command ::tabs::Outer $shown] 0]
    }
    if {$w eq "" || [llength $Tabs($w:_tabs)] == 0} {
        return
    }
    MakeActive $w [expr {($Tabs($w:_active) + $step) % [llength $Tabs($w:_tabs)]}]
    focus $w
}

# ::tabs::Outer --
#
#	Orders paths so that a window comes before the windows inside it.

proc ::tabs::Outer {a b} {
    set depth [expr {[llength [split $a .]] - [llength [split $b .]]}]
    if {$depth != 0} {
        return $depth
    }
    string compare $a $b
}

# ::tabs::OffsetRect --
#
#	Returns the rectangle rect grown by xinc on the left and right and by
#	yinc at the top and bottom.

proc ::tabs::OffsetRect {rect xinc yinc} {
    lassign $rect x1 y1 x2 y2
    list [expr {$x1 - $xinc}] [expr {$y1 - $yinc}] \
            [expr {$x2 + $xinc}] [expr {$y2 + $yinc}]
}

# ::tabs::Draw --
#
#	Deletes every canvas item of the widget and draws the tabs, the
#	panel's outline and the active tab's frame anew. Light edges (white,
#	top and left) and dark edges (black and gray, bottom and right) give
#	a raised look; the active tab is larger than the others and joins
#	the panel without a line between them.

proc ::tabs::Draw {w} {
    variable Tabs

    # A redraw still pending when the widget was destroyed has nothing
    # to draw on.
    if {![winfo exists $w]} {
        return
    }
    set c ::tabs::Tabs($w)

    set xTabOffset 10
    set yTabOffset 3
    set arcOffset 3
    set yActiveOffset 3
    set xFrameOffset 10
    set yFrameOffset 10

    # The size of the drawing, from the canvas's requested size.

    set W [expr {[winfo reqwidth $w] - 2}]
    set H [expr {[winfo reqheight $w] - 2}]

    # Start from an empty canvas.

    set Tabs($w:_draw) 0
    set Tabs($w:_ring) [expr {[focus -displayof $w] eq $w}]
    $c delete all

    # Where the first label goes, and the label line of inactive tabs.

    set x [expr {$xTabOffset + $arcOffset + 1}]
    set y0 [expr {$yTabOffset + 2 * $yActiveOffset + 1}]

    # The tabs, left to right. The active tab covers the right side of
    # the tab left of it and the left side of the tab right of it, so
    # those sides are left out.

    # Canvas text takes no font from the option database: the labels get
    # the window's font, that of its other labels, so that the inner tabs
    # of the Shrink page fit their width.
    set tabFont [option get $w font Font]
    if {$tabFont eq ""} {
        set tabFont TkDefaultFont
    }
    set A $Tabs($w:_active)
    set i 0
    foreach label $Tabs($w:_tabs) {
        if {$i == $A} {
            set y [expr {$y0 - $yActiveOffset}]
        } else {
            set y $y0
        }
        set text [$c create text $x $y -text $label -anchor nw -font $tabFont]
        set bb [$c bbox $text]
        if {$i == $Tabs($w:_focus) && $Tabs($w:_ring)} {
            lassign [OffsetRect $bb 2 1] fx1 fy1 fx2 fy2
            $c create rectangle $fx1 $fy1 [expr {$fx2 - 1}] [expr {$fy2 - 1}] \
                    -outline black
        }

        if {$i == $A} {
            set r [OffsetRect $bb [expr {$xTabOffset + $arcOffset - 1}] \
                    [expr {$yActiveOffset + 1}]]
            set activeBox $r
        } else {
            set r [OffsetRect $bb [expr {$xTabOffset - 1}] \
                    [expr {$yTabOffset - 1}]]
        }
        lassign $r L T R B

        if {$i != $A + 1} {
            $c create line $L [expr {$T + 3}] $L $B -fill white
            $c create arc $L $T [expr {$L + 6}] [expr {$T + 6}] \
                    -start 90 -extent 90 -style arc -outline white
        }
        $c create line [expr {$L + 3}] $T [expr {$R - 3}] $T -fill white
        $c create arc $R $T [expr {$R - 6}] [expr {$T + 6}] \
                -start 45 -extent 45 -style arc -outline white
        if {$i != $A - 1} {
            $c create arc $R $T [expr {$R - 6}] [expr {$T + 6}] \
                    -start 0 -extent 45 -style arc -outline black
            $c create line $R [expr {$T + 3}] $R $B -fill black
        }
        if {$i == $A} {
            $c create line [expr {$R - 1}] [expr {$T + 3}] [expr {$R - 1}] $B \
                    -fill gray
        } else {
            # Invisible, but a rectangle with neither fill nor outline
            # counts as solid for the pointer: a click anywhere in the
            # tab activates it.
            set hit [$c create rectangle $L $T $R $B -fill {} -outline {}]
            $c bind $hit <1> [list ::tabs::MakeActive $w $i]
        }

        set x [expr {[lindex $bb 2] + 2 * $xTabOffset}]
        incr i
    }

    # The panel's outline, open under the active tab.

    lassign $activeBox AL AT AR Y
    $c create line 1 $Y $AL $Y -fill white
    $c create line $AR $Y $W $Y -fill white
    $c create line 1 $Y 1 $H -fill white
    $c create line 2 [expr {$H - 1}] [expr {$W - 1}] [expr {$H - 1}] -fill gray
    $c create line 1 $H $W $H -fill black
    $c create line [expr {$W - 1}] [expr {$Y + 1}] [expr {$W - 1}] $H -fill gray
    $c create line $W $Y $W [expr {$H + 1}] -fill black

    # The active tab's frame, forced to the panel's inner size. The
    # frame shown before went with its window item when the canvas was
    # emptied; frames keep their contents while hidden.

    $c create window $xFrameOffset [expr {$Y + $yFrameOffset}] -anchor nw \
            -window $w.f$A \
            -width [expr {$W - 2 * $xFrameOffset}] \
            -height [expr {$H - $Y - 2 * $yFrameOffset}]
}
