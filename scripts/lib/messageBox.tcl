# messageBox.tcl --
#
#	Et_MessageBox, the message box that the embedding layer calls by this
#	name for a start-up error it cannot show otherwise, and that the
#	toolbox uses for a start that the host refuses (StartupFailure.cpp).
#	It runs before toolbox.tcl has built anything: the main window is
#	still unmapped, and the dialog library may not be loaded yet.

# Et_MessageBox --
#
#	Shows a message in the toolbox's dialog with one button, OK, and waits
#	until it is chosen. The main window stays withdrawn: the program ends
#	after the answer.
#
# Arguments:
#	args		-title TEXT and -message TEXT, each optional

proc Et_MessageBox {args} {
    set options [dict create -title "" -message ""]
    if {[llength $args] % 2} {
        return -code error "usage: Et_MessageBox ?-title text? ?-message text?"
    }
    foreach {option value} $args {
        if {![dict exists $options $option]} {
            return -code error "usage: Et_MessageBox ?-title text? ?-message text?"
        }
        dict set options $option $value
    }
    if {[info commands DialogWin] eq ""} {
        source lib/dialog.tcl
    }
    wm withdraw .
    DialogWin .messageBox [dict get $options -title] [dict get $options -message] \
        error 0 OK
}
