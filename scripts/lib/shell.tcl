# shell.tcl --
#
#	Looking a program up on the search path, and the Program Finder,
#	the dialog that asks the user where a program is when the search
#	path does not have it.
#
#	The Program Finder keeps its data in the global array db:
#	    db(.shell._entry)    the text of the Location entry
#	    db(.shell.progname)  the answer: the entry's text after Ok, empty
#	                         after Cancel or when the window was closed

# Shell_internal_which --
#
#	Finds a program the way a shell would run it, without asking a
#	shell: an absolute name is taken as it is, a bare name is looked for
#	in every directory of PATH in turn (an empty entry standing for the
#	current directory), and a relative name with a "/" inside is never
#	found. Answers the path under which the program was found, or empty.
#
# Arguments:
#	bin		the program's name or path

proc Shell_internal_which {bin} {
    global env
    if {[string index $bin 0] eq "/"} {
        if {[file isfile $bin] && [file executable $bin]} {
            return $bin
        }
        return ""
    }
    if {[string first "/" $bin] >= 0} {
        return ""
    }
    foreach dir [split $env(PATH) ":"] {
        set candidate [file join $dir $bin]
        if {[file isfile $candidate] && [file executable $candidate]} {
            return $candidate
        }
    }
    return ""
}

# Shell_DoesBinaryExist --
#
#	Answers 1 when the program is NOT found, 0 when it is: callers loop
#	"while it does not exist".
#
# Arguments:
#	progname	the program's name or path

proc Shell_DoesBinaryExist {progname} {
    expr {[Shell_internal_which $progname] eq ""}
}

# Shell_DoesBinaryExist_Prompt --
#
#	Answers the program to run: progname itself when the search finds
#	it, else the location the user gave in the Program Finder and the
#	search then found. Each location that is not found brings the dialog
#	back with that location in its entry. Answers empty when the user
#	gives up (Cancel, Ok with an empty entry, the window closed).
#
#	The dialog's path is fixed, so a request made while it is open (from
#	another link, say) does not build a second one: it waits for the
#	same dialog and takes the user's answer to it too.
#
# Arguments:
#	progname	the program's name or path

proc Shell_DoesBinaryExist_Prompt {progname} {
    global db
    set initial_progname $progname
    while {[Shell_DoesBinaryExist $progname]} {
        if {[winfo exists .shell]} {
            raise .shell
        } else {
            _Shell_Build $initial_progname $progname
        }
        tkwait window .shell
        if {$db(.shell.progname) eq ""} {
            return ""
        }
        set progname $db(.shell.progname)
    }
    return $progname
}

# _Shell_Build --
#
#	Builds the Program Finder dialog .shell with the focus in its
#	Location entry. The window manager places it; it takes no grab.
#
# Arguments:
#	initial_progname  the program asked for, named in the message
#	progname	  the entry's text: the last location tried

proc _Shell_Build {initial_progname progname} {
    global db

    # 1. The window and the answer, empty until Ok.

    toplevel .shell
    wm title .shell "Program Finder"
    wm iconname .shell "Program Finder"
    set db(.shell._entry) $progname
    set db(.shell.progname) ""

    # 2. The message.

    frame .shell.even
    pack .shell.even -fill both -expand 1 -padx 4 -pady 4
    message .shell.even.msg -width 15c -text "The wizard is unable to find\
        the \"$initial_progname\" program on your machine. Please specify\
        the full path (the directory followed by the program name) to\
        this program."
    pack .shell.even.msg -fill y -expand 1 -padx 4 -pady 4

    # 3. The Location row: label, entry and Browse.

    frame .shell.even.even
    pack .shell.even.even -fill both
    frame .shell.even.even2
    pack .shell.even.even2
    label .shell.even.even.lbl -text "Location:" -underline 0
    pack .shell.even.even.lbl -side left -anchor e -padx 4 -pady 4
    entry .shell.even.even.entry -textvariable db(.shell._entry)
    pack .shell.even.even.entry -side left -padx 4 -pady 4 -fill x -expand 1
    button .shell.even.even.browse -text "Browse ..." -underline 0 \
        -command _Shell_Browse
    pack .shell.even.even.browse -side left -padx 4 -pady 4

    # 4. Cancel at the right, Ok left of it.

    button .shell.even.even2.cancel -text "Cancel" -underline 0 \
        -command _Shell_Cancel
    pack .shell.even.even2.cancel -side right -padx 4 -pady 4
    button .shell.even.even2.ok -text "Ok" -underline 0 -default active \
        -command _Shell_Ok
    pack .shell.even.even2.ok -side right -padx 4 -pady 4

    # 5. The keys; every widget of the dialog has .shell among its
    #    binding tags.

    bind .shell <Alt-KeyPress-l> _Shell_Location
    bind .shell <Alt-KeyPress-b> _Shell_Browse
    bind .shell <Alt-KeyPress-c> _Shell_Cancel
    bind .shell <Alt-KeyPress-o> _Shell_Ok
    bind .shell <KeyPress-Return> _Shell_Ok
    bind .shell <KeyPress-Escape> _Shell_Cancel

    # 6. The focus where the user types.

    _Shell_Location
}

# _Shell_Location --
#
#	Puts the keyboard focus into the Location entry.

proc _Shell_Location {} {
    focus .shell.even.even.entry
}

# _Shell_Browse --
#
#	Lets the user pick the program with Tk's open-file dialog and puts
#	the chosen path into the Location entry, the cursor at its end.

proc _Shell_Browse {} {
    global db
    set path [tk_getOpenFile -parent .shell.even.even.browse -title "Program Chooser"]
    # The dialog may have been closed by the window manager meanwhile.
    if {$path ne "" && [winfo exists .shell]} {
        set db(.shell._entry) $path
        .shell.even.even.entry icursor end
    }
}

# _Shell_Cancel --
#
#	Closes the Program Finder without an answer (Cancel, Alt+C, Escape).

proc _Shell_Cancel {} {
    destroy .shell
}

# _Shell_Ok --
#
#	Closes the Program Finder with the entry's text as the answer.

proc _Shell_Ok {} {
    global db
    set db(.shell.progname) $db(.shell._entry)
    destroy .shell
}
