# dialog.tcl --
#
#	DialogWin, the modal message dialog of the toolbox: a message, an
#	optional bitmap and a row of buttons, with a grab held until a button
#	is chosen. It follows Tk's own tk_dialog; the message is a message
#	widget in the application's default font, the frames are flat, and
#	centring is the separate DialogSetGeometry, which any toplevel can use,
#	as it can DialogFitTitle, which makes it as wide as its title needs.
#
#	The answer travels through the global tkPriv(button): the buttons, the
#	Return and Escape bindings and the Destroy binding write the index
#	there, and DialogWin waits for that write. Escape chooses the last
#	button, which in the toolbox's dialogs is the one that declines: "No",
#	or the only button.
#
#	As in Motif, the default ring follows the keyboard focus: a button
#	that takes the focus becomes the default, and Return chooses the
#	button that has the focus, never one the user has moved away from.
#	With the focus on no button, the ring and Return go back to the
#	default given by the caller.
#
#	The global array dialogWin holds, per dialog <w>:
#	    dialogWin(<w>:default)  the caller's default button index, -1 for
#	                            none
#	    dialogWin(<w>:keysAt)   the time (clock milliseconds) from which
#	                            keys count: a dialog that took the focus
#	                            from another program ignores the keys
#	                            typed for that program in its first moment
#	and for all dialogs
#	    dialogWin(keyGuard)     that moment in milliseconds, 500

# DialogWin --
#
#	Shows the dialog <w> and waits for an answer. Returns the index of the
#	chosen button, or -1 if the dialog window was destroyed first.
#
# Arguments:
#	w		path of the dialog's toplevel; an existing window of that
#			path is destroyed first
#	title		window title
#	text		the message
#	bitmap		a Tk bitmap shown left of the message; empty for none
#	default		index of the default button, which has the default
#			ring and the initial focus; Return chooses it while no
#			button has the focus; -1 for none
#	args		the button labels, left to right

proc DialogWin {w title text bitmap default args} {
    global tkPriv dialogWin

    # The toplevel, new each time. It has key bindings, but Tab goes
    # round its buttons only (the option database may have changed
    # Tk's default).

    catch {destroy $w}
    toplevel $w -class Dialog -takefocus 0

    # Title, and the same as icon name, so that the iconified dialog
    # says what it is; the window manager's close request is ignored,
    # so the user has to choose a button. (An empty script would remove
    # the handler and let Tk destroy the window.)

    wm title $w $title
    wm iconname $w $title
    wm protocol $w WM_DELETE_WINDOW { }
    set dialogWin($w:default) $default
    set dialogWin($w:keysAt) 0

    # Keep the dialog on top of the toplevel that holds its parent,
    # while that one is shown: a window manager hides the transients of
    # an iconified window with it, and a question asked at the end of a
    # long run would then wait unseen until the window is restored.

    set master [winfo toplevel [winfo parent $w]]
    if {[wm state $master] eq "normal"} {
        wm transient $w $master
    }

    # The flat upper part for message and bitmap, and the lower part for
    # the buttons.

    frame $w.bot -relief flat -borderwidth 0
    frame $w.top -relief flat -borderwidth 0
    pack $w.bot -side bottom -fill both -padx 4 -pady 4
    pack $w.top -side top -fill both -expand 1

    # The grid of Tk 8.5 and later puts a layout smaller than its master at
    # the top left; the row of buttons is centred, as Tk's grid once did
    # by itself.
    grid anchor $w.bot center

    # The message. An aspect of 500 makes its lines about five times
    # as wide as it is high; the font comes from the option database.

    message $w.msg -justify left -aspect 500 -text $text
    pack $w.msg -in $w.top -side right -expand 1 -fill both -padx 3m -pady 3m

    # The bitmap, if any, left of the message.

    if {$bitmap ne ""} {
        label $w.bitmap -bitmap $bitmap
        pack $w.bitmap -in $w.top -side left -padx 3m -pady 3m
    }

    # The row of buttons; each writes its index as the answer. A
    # button that gets the focus takes the default ring, and gives it
    # back to the caller's default when the focus leaves it. The tag
    # DialogWinKeys, first of every binding list of the dialog, drops
    # the keys that come too early.

    set i 0
    foreach label $args {
        button $w.button$i -text $label -command [list set ::tkPriv(button) $i]
        bind $w.button$i <FocusIn> [list _DialogWin_Ring $w $i]
        bind $w.button$i <FocusOut> [list _DialogWin_Ring $w $default]
        bindtags $w.button$i [list DialogWinKeys {*}[bindtags $w.button$i]]
        grid $w.button$i -in $w.bot -row 0 -column $i -sticky ew -padx 10
        incr i
    }
    _DialogWin_Ring $w $default
    bindtags $w [list DialogWinKeys {*}[bindtags $w]]

    # Return chooses the button that has the focus, else the default
    # one, if there is one.

    bind $w <Return> [list _DialogWin_Return $w]

    # Escape chooses the last button, the one that declines.

    bind $w <Escape> [list _DialogWin_Choose $w [expr {[llength $args] - 1}]]

    # A dialog destroyed from outside, for example with its parent,
    # answers -1.

    bind $w <Destroy> [list set ::tkPriv(button) -1]

    # Wide enough for the window manager to show the whole title in
    # its title bar; centred on the screen and shown.

    DialogFitTitle $w $title
    DialogSetGeometry $w

    # Remember the focus and any grab, to give them back afterwards.

    set oldFocus [focus]
    set oldGrab [grab current $w]
    if {$oldGrab ne ""} {
        set grabStatus [grab status $oldGrab]
    }

    # Take a local grab and the focus, and come to the top: a dialog
    # may come without a click, at the end of a long run while the
    # user works in another program. Then the focus is taken from
    # that program (the window manager would not give it), and the
    # keys typed for it in the first moment are not taken as an
    # answer. This happens from a timer: the answer may come in the
    # meantime, and only the wait for it below sees it.

    grab $w
    if {$default >= 0} {
        set focus $w.button$default
    } else {
        set focus $w
    }
    raise $w
    focus $focus
    set takeFocus {}
    if {$oldFocus eq ""} {
        set takeFocus [after 250 [list _DialogWin_TakeFocus $w $focus]]
    }

    # Wait for the answer; events, timers included, go on meanwhile.

    tkwait variable ::tkPriv(button)

    # Give the focus back before the dialog goes, since otherwise the
    # window manager may take it elsewhere. The dialog may be gone
    # already; its Destroy binding goes first so that it does not
    # overwrite the answer.

    after cancel $takeFocus
    catch {focus $oldFocus}
    catch {
        bind $w <Destroy> {}
        destroy $w
    }
    array unset dialogWin $w:*

    # Give the grab back with its global or local status. The window
    # that held it may have gone, or another application may hold the
    # pointer now; neither is a reason to lose the answer.

    if {$oldGrab ne ""} {
        if {$grabStatus eq "global"} {
            catch {grab -global $oldGrab}
        } else {
            catch {grab $oldGrab}
        }
    }

    # The answer.

    return $tkPriv(button)
}

# _DialogWin_Ring --
#
#	Gives the default ring of dialog w to button index and takes it from
#	the others; -1 leaves it on none.

proc _DialogWin_Ring {w index} {
    foreach button [winfo children $w] {
        if {[regexp {\.button(\d+)$} $button -> i]} {
            $button configure -default [expr {$i == $index ? "active" : "normal"}]
        }
    }
}

# _DialogWin_TakeFocus --
#
#	A quarter of a second after dialog w came up while no window of the
#	application had the focus: if none has it yet, another program keeps
#	it, and w takes it, window on focus; the keys that were meant for
#	that program are not taken as an answer for a moment. Usually the
#	window manager has given the focus back by then, when the window of
#	ours that had it has just closed (a dialog that follows another).

proc _DialogWin_TakeFocus {w focus} {
    global dialogWin
    if {[winfo exists $w] && [focus] eq ""} {
        set dialogWin($w:keysAt) [expr {[clock milliseconds] + $dialogWin(keyGuard)}]
        focus -force $focus
    }
}

# _DialogWin_Return --
#
#	The Return binding of dialog w: the button that has the focus, else
#	the default button, is shown pressed for a moment and its index
#	answered. With neither, Return does nothing.

proc _DialogWin_Return {w} {
    global dialogWin
    if {![regexp {^(.*)\.button(\d+)$} [focus] -> top index] || $top ne $w} {
        set index $dialogWin($w:default)
    }
    _DialogWin_Choose $w $index
}

# _DialogWin_Choose --
#
#	Chooses button index of dialog w from the keyboard: it is shown
#	pressed for a moment and its index answered. An index below 0 (no
#	default, or no button) does nothing.

proc _DialogWin_Choose {w index} {
    if {$index < 0} {
        return
    }
    $w.button$index configure -state active -relief sunken
    update idletasks
    after 100
    set ::tkPriv(button) $index
}

# DialogFitTitle --
#
#	Gives the toplevel w a minimum width at which a window manager's title bar
#	shows the whole title: its width in a bold version of the desktop's
#	default font, and an inch and a quarter for the title bar's buttons
#	and margins. The window manager's own font is not known; this one is
#	about its size.

proc DialogFitTitle {w title} {
    set font [list {*}[font actual TkDefaultFont] -weight bold]
    set width [expr {[font measure $font $title] + [winfo pixels $w 1.25i]}]
    wm minsize $w $width 1
}

# The keys of a dialog that has just taken the focus from another
# program were meant for that program.
set dialogWin(keyGuard) 500
bind DialogWinKeys <KeyPress> {
    if {[info exists ::dialogWin([winfo toplevel %W]:keysAt)]
            && [clock milliseconds] < $::dialogWin([winfo toplevel %W]:keysAt)} {
        break
    }
}

# DialogSetGeometry --
#
#	Centres the toplevel window on the screen and shows it. For any
#	window but "." the virtual-root offset of its parent is allowed for.

proc DialogSetGeometry {window} {
    # Withdrawn, the window's requested size can be computed without
    # it flashing at the wrong place.

    wm withdraw $window
    update idletasks

    # The centred position, for the size that the window will
    # have: the requested one, or its minimum size where that is
    # larger.

    lassign [wm minsize $window] minWidth minHeight
    set width [expr {max([winfo reqwidth $window], $minWidth)}]
    set height [expr {max([winfo reqheight $window], $minHeight)}]
    set x [expr {[winfo screenwidth $window] / 2 - $width / 2}]
    set y [expr {[winfo screenheight $window] / 2 - $height / 2}]
    if {$window ne "."} {
        set parent [winfo parent $window]
        set x [expr {$x - [winfo vrootx $parent]}]
        set y [expr {$y - [winfo vrooty $parent]}]
    }

    # Place and show it.

    wm geometry $window +$x+$y
    wm deiconify $window
    return
}
