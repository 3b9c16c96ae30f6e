# toolbox.tcl --
#
#	Main script of Orlith Tools for FreeBSD. It builds the main window.
#	This first version only proves the start-up: a titled window with a
#	label and an Exit button.

wm title . "Orlith Tools for FreeBSD"
label .greeting -text "Orlith Tools for FreeBSD" -padx 20 -pady 10
button .exit -text "Exit" -command exit
pack .greeting .exit -side top -padx 10 -pady 5
