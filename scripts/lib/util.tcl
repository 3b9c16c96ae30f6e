# util.tcl --
#
#	Small general-purpose procedures: an assertion, stack and queue
#	operators on a list kept in a caller's variable, list minimum,
#	maximum and reversal, deletion of a character range, rectangle
#	arithmetic, a small pseudo-random generator, variadic max and min,
#	and map. All procedures are global.
#
#	lsplice, lshift, lunshift, lpush, lpop and lprepend take as their
#	first argument the name of a variable in the caller's scope that holds
#	a list, and rewrite that variable in place.
#
#	A rectangle is a list of four numbers {x1 y1 x2 y2}: the top-left
#	corner followed by the bottom-right corner.
#
#	The generator keeps its state in the global _ran, an integer, which
#	is seeded with the time when this file is sourced.
#
#	Sizes for the screen: screen_scale sets, and scaled reads, the global
#	screenScale, the factor by which sizes given in pixels grow on a
#	screen finer than the usual one; screen_room answers the part of the
#	screen that a window and its window manager's frame may take;
#	screen_check_indicators grows the check buttons' indicators with the
#	fonts.
#
#	Kept on purpose: the library is the toolbox's whole set of these
#	helpers, and most of them (assert, the list operators but lshift and
#	lreverse, the rectangle procedures, random) no script of the toolbox
#	calls today. lreverse stands in place of Tcl's own command of that
#	name, which gives the same result; the scripts that call it get this
#	one once this file is sourced.

# assert --
#
#	Evaluates the expression exp in the caller's scope and raises
#	"ASSERT failed" when it is false. An error in the expression itself
#	propagates unchanged.

proc assert {exp} {
    if {![uplevel 1 [list expr $exp]]} {
        error "ASSERT failed"
    }
}

# lsplice --
#
#	Removes length elements from the list in the caller's variable
#	named by list, starting at index offset, and puts the elements of
#	new in their place. With a length of zero or less nothing is removed
#	and new is inserted at offset. Returns the removed elements.

proc lsplice {list offset length {new {}}} {
    upvar 1 $list items
    set last [expr {$offset + $length - 1}]
    set removed [lrange $items $offset $last]
    if {$offset > $last} {
        # Nothing to replace: insert at offset, also for a negative length,
        # where last + 1 lies before offset.
        set items [linsert $items $offset {*}$new]
    } else {
        set items [lreplace $items $offset $last {*}$new]
    }
    return $removed
}

# lshift --
#
#	Removes the first element of the list in the caller's variable
#	named by list and returns it; empty when the list is empty.

proc lshift {list} {
    upvar 1 $list items
    set first [lindex $items 0]
    set items [lrange $items 1 end]
    return $first
}

# lunshift --
#
#	Inserts val as the first element of the list in the caller's
#	variable named by list. Returns the new list.

proc lunshift {list val} {
    upvar 1 $list items
    set items [linsert $items 0 $val]
}

# lpush --
#
#	Appends val as the last element of the list in the caller's variable
#	named by list. Returns the new list.

proc lpush {list val} {
    upvar 1 $list items
    lappend items $val
}

# lpop --
#
#	Removes the last element of the list in the caller's variable
#	named by list and returns it; empty when the list is empty.

proc lpop {list} {
    upvar 1 $list items
    set last [lindex $items end]
    set items [lrange $items 0 end-1]
    return $last
}

# lprepend --
#
#	Inserts all further arguments at the front of the list in the
#	caller's variable named by list, keeping their order. Returns the
#	new list.

proc lprepend {list args} {
    upvar 1 $list items
    set items [linsert $items 0 {*}$args]
}

# lmax --
#
#	Returns the greatest element of list as the expression operator ">"
#	compares them: numerically when both are numbers, else as strings.
#	Of equal elements the earlier one is kept. Empty for an empty list.

proc lmax {list} {
    set max [lindex $list 0]
    foreach element [lrange $list 1 end] {
        if {$element > $max} {
            set max $element
        }
    }
    return $max
}

# lmin --
#
#	Returns the least element of list; as lmax with "<".

proc lmin {list} {
    set min [lindex $list 0]
    foreach element [lrange $list 1 end] {
        if {$element < $min} {
            set min $element
        }
    }
    return $min
}

# lreverse --
#
#	Returns the elements of list in reverse order.

proc lreverse {list} {
    set result {}
    for {set i [expr {[llength $list] - 1}]} {$i >= 0} {incr i -1} {
        lappend result [lindex $list $i]
    }
    return $result
}

# string_delete --
#
#	Returns str without the characters from index start to index end,
#	both included. Without end, the one character at start is removed.

proc string_delete {str start {end {}}} {
    if {$end eq ""} {
        set end $start
    }
    string replace $str $start $end
}

# rinset --
#
#	Returns the rectangle rect shrunk by inset on every side; a negative
#	inset grows it.

proc rinset {rect inset} {
    lassign $rect x1 y1 x2 y2
    list [expr {$x1 + $inset}] [expr {$y1 + $inset}] \
            [expr {$x2 - $inset}] [expr {$y2 - $inset}]
}

# roffset --
#
#	Returns the rectangle rect moved by offset along both axes.

proc roffset {rect offset} {
    lassign $rect x1 y1 x2 y2
    list [expr {$x1 + $offset}] [expr {$y1 + $offset}] \
            [expr {$x2 + $offset}] [expr {$y2 + $offset}]
}

# rintersect --
#
#	Returns the intersection of the rectangles r1 and r2. Rectangles
#	that do not meet give a rectangle whose corners are swapped; callers
#	that care test for that themselves.

proc rintersect {r1 r2} {
    lassign $r1 ax1 ay1 ax2 ay2
    lassign $r2 bx1 by1 bx2 by2
    list [max $ax1 $bx1] [max $ay1 $by1] [min $ax2 $bx2] [min $ay2 $by2]
}

# runion --
#
#	Returns the smallest rectangle that holds both r1 and r2.

proc runion {r1 r2} {
    lassign $r1 ax1 ay1 ax2 ay2
    lassign $r2 bx1 by1 bx2 by2
    list [min $ax1 $bx1] [min $ay1 $by1] [max $ax2 $bx2] [max $ay2 $by2]
}

# random --
#
#	A linear congruential generator (modulus 233280, multiplier 9301,
#	increment 49297) whose state is the global _ran.
#
#	random N	advances the state and returns an integer from 0 to N-1.
#			A state that does not exist yet starts from the time.
#	random seed S	sets the state to S as given and returns S; any
#			first word will do, and further words are ignored.

proc random {args} {
    global _ran
    if {[llength $args] > 1} {
        set _ran [lindex $args 1]
        return $_ran
    }
    if {[info exists _ran]} {
        set _ran [expr {($_ran * 9301 + 49297) % 233280}]
    } else {
        set _ran [expr {[clock seconds] % 233280}]
    }
    set N [lindex $args 0]
    return [expr {int($N * ($_ran / 233280.0))}]
}

# max --
#
#	Returns the greatest of the arguments, as lmax.

proc max {args} {
    lmax $args
}

# min --
#
#	Returns the least of the arguments, as lmin.

proc min {args} {
    lmin $args
}

# map --
#
#	Calls the command f with each element of list as its only argument,
#	in the caller's scope, and returns the list of the results.

proc map {list f} {
    set result {}
    foreach element $list {
        lappend result [uplevel 1 [list $f $element]]
    }
    return $result
}

# screen_scale --
#
#	Sets the global screenScale, the factor for the toolbox's sizes in
#	pixels (fonts, tab widgets, wrap lengths), and answers it. Tk's
#	scaling (pixels per point) is compared with that of 96 dpi and
#	rounded to a quarter: X servers report the usual screens at 75 to
#	100 dpi, where the factor is 1 and every size stays exactly as
#	drawn, and a finer screen gets 1.25, 1.5, 2 and so on. A window
#	that measures width x height pixels at the factor 1 is not made
#	larger than screen_room, so the factor may be smaller there, but
#	never below 1.
#
# Arguments:
#	width, height	the size at the factor 1 of the largest window to
#			fit; 0 for none

proc screen_scale {{width 0} {height 0}} {
    global screenScale
    set scale [expr {max(1.0, round([tk scaling] * 72 / 96.0 * 4) / 4.0)}]
    lassign [screen_room .] roomWidth roomHeight
    foreach {size room} [list $width $roomWidth $height $roomHeight] {
        if {$size > 0} {
            set fit [expr {floor($room * 4.0 / $size) / 4.0}]
            set scale [expr {max(1.0, min($scale, $fit))}]
        }
    }
    set screenScale $scale
}

# scaled --
#
#	A size in pixels at the factor 1, as a whole number of pixels for
#	this screen (screen_scale; computed on first use).

proc scaled {pixels} {
    global screenScale
    if {![info exists screenScale]} {
        screen_scale
    }
    expr {round($pixels * $screenScale)}
}

# screen_room --
#
#	The room on window's screen for a toplevel, in pixels: {width
#	height}, less what the window manager's frame and title bar take,
#	allowed for as 0.1 inch at the sides and 0.4 inch in height.

proc screen_room {window} {
    list [expr {[winfo screenwidth $window] - [winfo pixels $window 0.1i]}] \
        [expr {[winfo screenheight $window] - [winfo pixels $window 0.4i]}]
}

# screen_check_indicators --
#
#	On a screen finer than the usual one (a factor above 1), gives every
#	check button made afterwards an indicator as tall as the ascent of
#	font: Tk 8.6 draws its own at 11 pixels on X11, whatever the font and
#	the scaling. The indicator is then an image (checkIndicatorOff,
#	checkIndicatorOn) beside the text, set through the option database;
#	the relief that Tk gives such a button while it is selected has no
#	border to show on. At the factor 1 nothing changes.
#
# Arguments:
#	font		the check buttons' font

proc screen_check_indicators {font} {
    if {[scaled 100] <= 100} {
        return
    }
    set size [font metrics $font -ascent]
    _CheckIndicatorImage checkIndicatorOff $size white 0
    _CheckIndicatorImage checkIndicatorOn $size grey 1
    option add *Checkbutton.indicatorOn 0
    option add *Checkbutton.image checkIndicatorOff
    option add *Checkbutton.selectImage checkIndicatorOn
    option add *Checkbutton.compound left
    option add *Checkbutton.selectColor {}
    option add *Checkbutton.borderWidth 0
    option add *Checkbutton.offRelief flat
}

# _CheckIndicatorImage --
#
#	Draws a check box into the photo image name: a square of size pixels
#	in fill, framed in dark grey, with a black check mark when checked,
#	and a clear third of size right of it, as the gap to the text.

proc _CheckIndicatorImage {name size fill checked} {
    set line [expr {max(1, $size / 12)}]
    set gap [expr {($size + 2) / 3}]
    image create photo $name -width [expr {$size + $gap}] -height $size
    $name put #5a5a5a -to 0 0 $size $size
    $name put $fill -to $line $line [expr {$size - $line}] [expr {$size - $line}]
    if {!$checked} {
        return
    }
    # Two strokes, down to the bottom of the mark and up to its right end,
    # as squares of the stroke's width along them.
    set pen [expr {max(2, ($size + 3) / 7)}]
    foreach {x0 y0 x1 y1} {0.22 0.48 0.42 0.70 0.42 0.70 0.80 0.24} {
        set steps [expr {2 * $size}]
        for {set i 0} {$i <= $steps} {incr i} {
            set t [expr {double($i) / $steps}]
            set x [expr {round(($x0 + ($x1 - $x0) * $t) * $size - $pen / 2.0)}]
            set y [expr {round(($y0 + ($y1 - $y0) * $t) * $size - $pen / 2.0)}]
            $name put black -to $x $y [expr {$x + $pen}] [expr {$y + $pen}]
        }
    }
}

random seed [clock seconds]
