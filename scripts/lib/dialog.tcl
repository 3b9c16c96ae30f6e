# dialog.tcl --
#
#	DialogWin, the modal message dialog of the toolbox: a message, an
#	optional bitmap and a row of buttons, with a grab held until a button
#	is chosen. It follows Tk's own tk_dialog; the message is a message
#	widget in the application's default font, the frames are flat, and
#	centring is the separate DialogSetGeometry, which any toplevel can use.
#
#	The answer travels through the global tkPriv(button): the buttons, the
#	Return binding and the Destroy binding write the index there, and
#	DialogWin waits for that write.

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
#			ring, the initial focus and the Return key; -1 for none
#	args		the button labels, left to right

proc DialogWin {w title text bitmap default args} {
    global tkPriv

    # 1. The toplevel, new each time.

    catch {destroy $w}
    toplevel $w -class Dialog

    # 2. Title and icon name; the window manager's close request is
    #    ignored, so the user has to choose a button. (An empty script
    #    would remove the handler and let Tk destroy the window.)

    wm title $w $title
    wm iconname $w Dialog
    wm protocol $w WM_DELETE_WINDOW { }

    # 3. Keep the dialog on top of the toplevel that holds its parent.

    wm transient $w [winfo toplevel [winfo parent $w]]

    # 4. The flat upper part for message and bitmap, and the lower part for
    #    the buttons.

    frame $w.bot -relief flat -borderwidth 0
    frame $w.top -relief flat -borderwidth 0
    pack $w.bot -side bottom -fill both -padx 4 -pady 4
    pack $w.top -side top -fill both -expand 1

    # The grid of Tk 8.5 and later puts a layout smaller than its master at
    # the top left; the row of buttons is centred, as Tk's grid once did
    # by itself.
    grid anchor $w.bot center

    # 5. The message. An aspect of 500 makes its lines about five times
    #    as wide as it is high; the font comes from the option database.

    message $w.msg -justify left -aspect 500 -text $text
    pack $w.msg -in $w.top -side right -expand 1 -fill both -padx 3m -pady 3m

    # 6. The bitmap, if any, left of the message.

    if {$bitmap ne ""} {
        label $w.bitmap -bitmap $bitmap
        pack $w.bitmap -in $w.top -side left -padx 3m -pady 3m
    }

    # 7. The row of buttons; each writes its index as the answer.

    set i 0
    foreach label $args {
        button $w.button$i -text $label -command [list set ::tkPriv(button) $i]
        if {$i == $default} {
            $w.button$i configure -default active
        } else {
            $w.button$i configure -default normal
        }
        grid $w.button$i -in $w.bot -row 0 -column $i -sticky ew -padx 10
        incr i
    }

    # 8. Return chooses the default button, if there is one.

    if {$default >= 0} {
        bind $w <Return> [list _DialogWin_Return $w.button$default $default]
    }

    # 9. A dialog destroyed from outside, for example with its parent,
    #    answers -1.

    bind $w <Destroy> [list set ::tkPriv(button) -1]

    # 10. Centre the dialog on the screen and show it.

    DialogSetGeometry $w

    # 11. Remember the focus and any grab, to give them back afterwards.

    set oldFocus [focus]
    set oldGrab [grab current $w]
    if {$oldGrab ne ""} {
        set grabStatus [grab status $oldGrab]
    }

    # 12. Take a local grab and the focus.

    grab $w
    if {$default >= 0} {
        focus $w.button$default
    } else {
        focus $w
    }

    # 13. Wait for the answer; events, timers included, go on meanwhile.

    tkwait variable ::tkPriv(button)

    # 14. Give the focus back before the dialog goes, since otherwise the
    #     window manager may take it elsewhere. The dialog may be gone
    #     already; its Destroy binding goes first so that it does not
    #     overwrite the answer.

    catch {focus $oldFocus}
    catch {
        bind $w <Destroy> {}
        destroy $w
    }

    # 15. Give the grab back with its global or local status. The window
    #     that held it may have gone, or another application may hold the
    #     pointer now; neither is a reason to lose the answer.

    if {$oldGrab ne ""} {
        if {$grabStatus eq "global"} {
            catch {grab -global $oldGrab}
        } else {
            catch {grab $oldGrab}
        }
    }

    # 16. The answer.

    return $tkPriv(button)
}

# _DialogWin_Return --
#
#	The Return binding of a dialog with a default button: shows the
#	button pressed for a moment, then answers its index.

proc _DialogWin_Return {button index} {
    $button configure -state active -relief sunken
    update idletasks
    after 100
    set ::tkPriv(button) $index
}

# DialogSetGeometry --
#
#	Centres the toplevel window on the screen and shows it. For any
#	window but "." the virtual-root offset of its parent is allowed for.

proc DialogSetGeometry {window} {
    # 1. Withdrawn, the window's requested size can be computed without
    #    it flashing at the wrong place.

    wm withdraw $window
    update idletasks

    # 2. and 3. The centred position.

    set x [expr {[winfo screenwidth $window] / 2 - [winfo reqwidth $window] / 2}]
    set y [expr {[winfo screenheight $window] / 2 - [winfo reqheight $window] / 2}]
    if {$window ne "."} {
        set parent [winfo parent $window]
        set x [expr {$x - [winfo vrootx $parent]}]
        set y [expr {$y - [winfo vrooty $parent]}]
    }

    # 4. Place and show it.

    wm geometry $window +$x+$y
    wm deiconify $window
    return
}
