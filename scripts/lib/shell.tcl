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
#	    db(.shell.declined)  the programs the user gave up on: the dialog
#	                         does not ask for them again in this session

# Shell_internal_which --
#
#	Finds a program without asking a shell: an absolute name is taken as
#	it is, a bare name is looked for in every absolute directory of PATH
#	in turn, and a relative name with a "/" inside is never found.
#	Empty and relative entries of PATH (":/usr/bin", ".", "bin") are
#	skipped: they would name a program in whatever the current directory
#	is, which anyone may have put there. Answers the path under which the
#	program was found, or empty.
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
        if {[string index $dir 0] ne "/"} {
            continue
        }
        # Joined as text: file join would take a name beginning with "~"
        # for a home directory.
        set candidate [string trimright $dir "/"]/$bin
        if {[file isfile $candidate] && [file executable $candidate]} {
            return $candidate
        }
    }
    return ""
}

# Shell_DoesBinaryExist --
#
#	Answers 1 when the program is NOT found, 0 when it is: callers loop
#	"while it does not exist". The name reads the other way round, and
#	it is fixed: help.tcl and the Program Finder's callers use it.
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
#	gives up (Cancel, Ok with an empty entry, the window closed), and
#	from then on for the rest of the session, without asking, unless
#	the program has come onto the search path.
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
    if {![info exists db(.shell.declined)]} {
        set db(.shell.declined) {}
    }
    while {[Shell_DoesBinaryExist $progname]} {
        if {$initial_progname in $db(.shell.declined)} {
            return ""
        }
        if {[winfo exists .shell]} {
            raise .shell
        } else {
            _Shell_Build $initial_progname $progname
        }
        tkwait window .shell
        if {$db(.shell.progname) eq ""} {
            if {$initial_progname ni $db(.shell.declined)} {
                lappend db(.shell.declined) $initial_progname
            }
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

    # The window and the answer, empty until Ok.

    toplevel .shell -takefocus 0
    wm title .shell "Program Finder"
    wm iconname .shell "Program Finder"
    set db(.shell._entry) $progname
    set db(.shell.progname) ""

    # The message, its lines 15 cm long, or shorter where the screen
    # is narrower than that and the paddings around it.

    frame .shell.even
    pack .shell.even -fill both -expand 1 -padx 4 -pady 4
    message .shell.even.msg -width 15c -text "The wizard is unable to find\
        the \"$initial_progname\" program on your machine. Please specify\
        the full path (the directory followed by the program name) to\
        this program."
    pack .shell.even.msg -fill y -expand 1 -padx 4 -pady 4
    set room [expr {[lindex [screen_room .shell] 0] - 16 - [winfo reqwidth .shell.even.msg] \
        + [winfo pixels .shell 15c]}]
    if {$room < [winfo pixels .shell 15c]} {
        .shell.even.msg configure -width [expr {max(100, $room)}]
    }

    # The Location row: label, entry and Browse.

    frame .shell.even.even
    pack .shell.even.even -fill both
    frame .shell.even.even2
    pack .shell.even.even2
    label .shell.even.even.lbl -text "Location:" -underline 0
    pack .shell.even.even.lbl -side left -anchor e -padx 4 -pady 4
    # The text is selected when the dialog comes (with the focus, below)
    # so that typing replaces it; it stays out of PRIMARY, which may hold
    # the path the user is about to paste.
    entry .shell.even.even.entry -textvariable db(.shell._entry) -exportselection 0
    pack .shell.even.even.entry -side left -padx 4 -pady 4 -fill x -expand 1
    button .shell.even.even.browse -text "Browse ..." -underline 0 \
        -command _Shell_Browse
    pack .shell.even.even.browse -side left -padx 4 -pady 4

    # Cancel at the right, Ok left of it.

    button .shell.even.even2.cancel -text "Cancel" -underline 0 \
        -command _Shell_Cancel
    pack .shell.even.even2.cancel -side right -padx 4 -pady 4
    button .shell.even.even2.ok -text "Ok" -underline 0 -default active \
        -command _Shell_Ok
    pack .shell.even.even2.ok -side right -padx 4 -pady 4

    # The keys; every widget of the dialog has .shell among its
    # binding tags.

    bind .shell <Alt-KeyPress-l> _Shell_Location
    bind .shell <Alt-KeyPress-b> _Shell_Browse
    bind .shell <Alt-KeyPress-c> _Shell_Cancel
    bind .shell <Alt-KeyPress-o> _Shell_Ok
    bind .shell <KeyPress-Return> _Shell_Ok
    bind .shell <KeyPress-Escape> _Shell_Cancel

    # The focus where the user types, the text selected, the cursor at
    # its end.

    _Shell_Location
    .shell.even.even.entry selection range 0 end
    .shell.even.even.entry icursor end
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
