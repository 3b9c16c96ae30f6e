# help.tcl --
#
#	The help window, a reusable, non-modal toplevel showing a page of
#	plain text with links under "See Also:", and helpOpenURL, which
#	opens a web address in the browser.
#
#	Per help window <name>, the global array named after its text widget
#	(<name>.text) holds element url<i>:url, the address of link i; the
#	link's characters carry the text tag url<i>. Its element focus is the
#	index of the link that has the keyboard's ring, -1 for none (the page
#	itself).
#
#	The page takes the focus when the window opens, although it is
#	disabled: Page Up and Page Down, the arrows, Home and End scroll it;
#	Tab goes from the page to each link in turn and then on to OK,
#	Shift+Tab back; Return or Space opens the link that has the ring.
#
#	The global array helpRun follows the programs that are waited for
#	(the browser's remote requests, xdg-open):
#	    helpRun(count)  the number of runs made so far
#	    helpRun(<n>)    run n while it goes on: empty, then "ok",
#	                    "failed" or "timeout"

# helpWindow --
#
#	Builds the help window <name>, or rebuilds it in place for a new
#	page: it keeps its place on the screen, and it is raised.
#
# Arguments:
#	name		path of the window's toplevel
#	title		the title, to which " Help" is added
#	text		the page
#	urls		the links: a list of {address label} entries

proc helpWindow {name title text urls} {
    # A window that exists is emptied and used again.

    if {[winfo exists $name]} {
        foreach child [winfo children $name] {
            destroy $child
        }
    } else {
        # Tab goes to the text and OK, not to the window for its key
        # binding.
        toplevel $name -takefocus 0
    }
    upvar #0 $name.text links
    unset -nocomplain links

    # Title, icon name and size, and on top of the other windows with
    # the focus, where Escape closes it as OK does.

    wm title $name "$title Help"
    wm iconname $name "$title Help"
    lassign [screen_room $name] roomWidth roomHeight
    wm minsize $name [expr {min(400, $roomWidth)}] [expr {min(400, $roomHeight)}]
    if {[wm state $name] eq "iconic"} {
        wm deiconify $name
    }
    raise $name
    bind $name <Escape> [list destroy $name]

    # The OK button at the bottom, a sunken line above it.

    button $name.ok -text "OK" -width 7 -command [list destroy $name]
    pack $name.ok -side bottom -anchor s -pady 1m
    frame $name.div2 -relief sunken -bd 1 -height 1m
    pack $name.div2 -side bottom -fill x

    # The page.

    text $name.text -relief flat -wrap word -height 0
    $name.text insert end $text

    # The links, each underlined and blue, a hand over it; a click
    # opens its address, read at that moment.

    if {[llength $urls] > 0} {
        $name.text insert end "\nSee Also:\n"
        set i 0
        foreach entry $urls {
            lassign $entry address label
            set links(url$i:url) $address
            $name.text insert end $label url$i
            $name.text tag configure url$i -underline true -foreground blue -spacing1 5 \
                -relief flat -borderwidth 0
            helpBind $name.text url$i <Enter> {%W configure -cursor hand2}
            helpBind $name.text url$i <Leave> {%W configure -cursor xterm}
            helpBind $name.text url$i <ButtonPress-1> {_Help_Follow %W %T}
            $name.text insert end \n
            incr i
        }
    }

    # Read only, and yet in the Tab order (Tk's traversal skips a
    # disabled text), with the keys of the page and its links.

    $name.text configure -state disabled -takefocus 1
    set links(focus) -1
    _Help_Keys $name.text

    # The scroll bar along the right edge, the text filling the
    # rest.

    # Not in the Tab order: the page's own keys scroll it.
    scrollbar $name.scroll -bd 2 -width [scaled 12] -takefocus 0 -command [list $name.text yview]
    $name.text configure -yscrollcommand [list $name.scroll set]
    pack $name.scroll -side right -fill y
    pack $name.text -side right -padx 2m -pady 2m -anchor n -fill both -expand 1

    # The mouse wheel scrolls the page, over the text and over the scroll
    # bar; Tk's own wheel bindings of the text do nothing in strict Motif.

    foreach widget [list $name.text $name.scroll] {
        bind $widget <Button-4> "[list _Help_Wheel $name.text 120]; break"
        bind $widget <Button-5> "[list _Help_Wheel $name.text -120]; break"
        bind $widget <MouseWheel> "[list _Help_Wheel $name.text %D]; break"
    }

    # The text asks for no height; this empty frame sets the window's:
    # 400 points, or what the screen has room for beside the button
    # row, the rest of the page then being scrolled to. The text's 80
    # characters are made fewer where the screen is not wide enough.

    set rowHeight [expr {[winfo reqheight $name.ok] + 2 * [winfo pixels $name 1m] \
        + [winfo reqheight $name.div2]}]
    frame $name.spacer -height [expr {min([winfo pixels $name 400p], $roomHeight - $rowHeight)}]
    pack $name.spacer
    set over [expr {[winfo reqwidth $name.text] + 2 * [winfo pixels $name 2m] \
        + [winfo reqwidth $name.scroll] - $roomWidth}]
    if {$over > 0} {
        set charWidth [font measure [$name.text cget -font] 0]
        set chars [expr {[$name.text cget -width] - ($over + $charWidth - 1) / $charWidth}]
        $name.text configure -width [expr {max(10, $chars)}]
    }

    # The page has the keys from the start.

    focus $name.text
    return
}

# _Help_Keys --
#
#	The key bindings of a help window's page, before the Text class's
#	(which move an insertion cursor that a read-only page does not show).
#
# Arguments:
#	w		the help window's text widget

proc _Help_Keys {w} {
    foreach {event script} {
        <Key-Prior> {%W yview scroll -1 pages}
        <Key-Next> {%W yview scroll 1 pages}
        <Key-Up> {%W yview scroll -1 units}
        <Key-Down> {%W yview scroll 1 units}
        <Key-Home> {%W yview moveto 0}
        <Key-End> {%W yview moveto 1}
        <Key-Tab> {_Help_TabLink %W 1}
        <<PrevWindow>> {_Help_TabLink %W -1}
        <Key-Return> {_Help_OpenRinged %W}
        <Key-space> {_Help_OpenRinged %W}
    } {
        bind $w $event "$script; break"
    }
    bind $w <FocusOut> {_Help_Ring %W -1}
}

# _Help_TabLink --
#
#	Tab (step 1) or Shift+Tab (step -1) on the help page: the ring goes
#	to the next or previous link, from the page itself to the first
#	link; past the last link, or back before the page, the focus goes
#	on to the next or previous window.
#
# Arguments:
#	w		the help window's text widget
#	step		1 or -1

proc _Help_TabLink {w step} {
    upvar #0 $w links
    set count [llength [array names links url*:url]]
    set next [expr {$links(focus) + $step}]
    if {$next >= $count || $next < -1} {
        _Help_Ring $w -1
        tk::TabToWindow [expr {$step > 0 ? [tk_focusNext $w] : [tk_focusPrev $w]}]
        return
    }
    _Help_Ring $w $next
}

# _Help_Ring --
#
#	Gives the keyboard's ring to link index of the help page, a frame
#	around its characters, and scrolls the link into view; -1 takes the
#	ring from every link.
#
# Arguments:
#	w		the help window's text widget
#	index		the link's number, or -1

proc _Help_Ring {w index} {
    upvar #0 $w links
    if {![info exists links(focus)]} {
        return
    }
    if {$links(focus) >= 0} {
        $w tag configure url$links(focus) -relief flat -borderwidth 0
    }
    set links(focus) $index
    if {$index >= 0} {
        $w tag configure url$index -relief solid -borderwidth 1
        $w see url$index.first
    }
}

# _Help_OpenRinged --
#
#	Return or Space on the help page: opens the link that has the ring;
#	with none, nothing happens.
#
# Arguments:
#	w		the help window's text widget

proc _Help_OpenRinged {w} {
    upvar #0 $w links
    if {$links(focus) >= 0} {
        _Help_Follow $w url$links(focus)
    }
}

# _Help_Wheel --
#
#	A turn of the mouse wheel over the help page: three lines for a
#	notch (a delta of 120), up for a positive delta, and at least one
#	line for the small deltas of a fine wheel.
#
# Arguments:
#	w		the help window's text widget
#	delta		the wheel's delta, as %D of a MouseWheel event

proc _Help_Wheel {w delta} {
    if {![string is integer -strict $delta] || $delta == 0} {
        return
    }
    set lines [expr {max(1, abs($delta) * 3 / 120)}]
    $w yview scroll [expr {$delta > 0 ? -$lines : $lines}] units
}

# helpBind --
#
#	Binds a script to an event on a text tag, with every "%W" in it
#	replaced by the text widget and every "%T" by the tag, once, now.
#
# Arguments:
#	wind		the text widget
#	tag		the text tag
#	event		the event, as for bind
#	body		the script

proc helpBind {wind tag event body} {
    $wind tag bind $tag $event [string map [list %W $wind %T $tag] $body]
}

# _Help_Follow --
#
#	A click on a link: the link turns red while its address opens (which
#	may ask the user, or wait for the browser), then blue again.
#
# Arguments:
#	w		the help window's text widget
#	tag		the link's tag, url<i>

proc _Help_Follow {w tag} {
    upvar #0 $w links
    $w tag configure $tag -foreground red
    update idletasks
    helpOpenURL $links($tag:url)
    # The window may have been closed meanwhile.
    if {[winfo exists $w]} {
        $w tag configure $tag -foreground blue
    }
}

# helpOpenURL --
#
#	Opens a web address in the browser: a running netscape is asked to
#	show it, else a new one is started with it. Without netscape on the
#	search path, xdg-open opens it; without either, the user is asked
#	where netscape is. Failures are reported in a dialog.
#
# Arguments:
#	url		the address

proc helpOpenURL {url} {
    set PRODUCT_GENERIC_NAME_LOWER orlith

    # The browser. Hardly a desktop has netscape now; xdg-open hands
    # the address to the user's own browser. It ends once the browser
    # has it, or stays while a browser it started runs; an xdg-open
    # that ends with an error found none to take it.

    if {[Shell_DoesBinaryExist netscape] && ![Shell_DoesBinaryExist xdg-open]} {
        if {[_Help_Wait xdg-open $url] eq "failed"} {
            DialogWin .error "Help System Error" "Can't open xdg-open." {} 0 OK
        }
        return
    }
    set netscape [Shell_DoesBinaryExist_Prompt netscape]
    if {$netscape eq ""} {
        DialogWin .error "Help System Error" \
            "Could not find netscape. URLs will not be available." {} 0 OK
        return
    }

    # A running browser shows the address in its window and raises it.

    set request "openURL($url, $PRODUCT_GENERIC_NAME_LOWER-window, raise)"
    if {[_Help_Wait $netscape -remote $request] eq "ok"} {
        return
    }

    # Otherwise a new browser, started with the address.

    if {![_Help_Start $netscape $url]} {
        DialogWin .error "Help System Error" "Can't open $netscape." {} 0 OK
    }
}

# _Help_Wait --
#
#	Runs a program with its arguments, its outputs discarded, and waits
#	for it with the event loop going, so that the windows repaint and
#	answer meanwhile. Answers "ok" when it exited with status 0,
#	"failed" when it exited otherwise or could not be run, and "timeout"
#	when it still runs after 5 s: a browser that does not know -remote
#	simply starts and never exits, and xdg-open may wait for the browser
#	it started. One still running is left to run: it may be the window
#	the user now sees.
#
# Arguments:
#	program		the program's name or path
#	args		its arguments

proc _Help_Wait {program args} {
    global helpRun

    # The program runs under /bin/sh, which waits for it: the pipe to
    # us is the shell's alone, so its end is the program's exit, even
    # when the program leaves processes behind, and the shell's status
    # is the program's.

    set id [incr helpRun(count)]
    set helpRun($id) ""
    set relay {
        for word in "$@"; do set -- "$@" "${word#_}"; shift; done
        "$@" </dev/null >/dev/null 2>&1
    }
    set words [_Help_RelayWords $program {*}$args]
    if {[catch {
        _Help_WithoutLoaderVariables {open |[list /bin/sh -c $relay sh {*}$words 2>/dev/null] r}
    } chan]} {
        unset helpRun($id)
        return failed
    }

    # Wait for its end, at most 5 s.

    fconfigure $chan -blocking 0
    fileevent $chan readable [list _Help_WaitReadable $chan $id]
    set timer [after 5000 [list set ::helpRun($id) timeout]]
    vwait ::helpRun($id)
    after cancel $timer

    # A run that timed out lets go of its pipe without waiting;
    # Tcl reaps the shell when it ends.

    set result $helpRun($id)
    unset helpRun($id)
    if {$result eq "timeout"} {
        fileevent $chan readable {}
        close $chan
    }
    return $result
}

# _Help_WaitReadable --
#
#	The pipe of a program run by _Help_Wait is readable: at its end, the
#	program is over, and its exit status tells whether it worked.
#
# Arguments:
#	chan		the pipe from the relaying shell
#	id		the run's number in helpRun

proc _Help_WaitReadable {chan id} {
    read $chan
    if {![eof $chan]} {
        return
    }
    fconfigure $chan -blocking 1
    # Closing reports a non-zero exit status, or death by a signal, as
    # an error.
    if {[catch {close $chan}]} {
        set ::helpRun($id) failed
    } else {
        set ::helpRun($id) ok
    }
}

# _Help_Start --
#
#	Starts a program with the address as its only argument, in the
#	background, its outputs discarded. Answers 1 when it started, 0
#	when it could not be started.
#
# Arguments:
#	program		the program's name or path
#	url		the address

proc _Help_Start {program url} {
    # Tcl runs the program itself when it can, and then reports at once
    # that the program cannot be executed. A word that exec would take
    # as its own syntax goes through /bin/sh, which passes it on as it is.

    if {[_Help_IsPlainWord $program] && [_Help_IsPlainWord $url]} {
        set command [list $program $url]
    } else {
        set relay {
            for word in "$@"; do set -- "$@" "${word#_}"; shift; done
            exec "$@"
        }
        set command [list /bin/sh -c $relay sh {*}[_Help_RelayWords $program $url]]
    }
    expr {![catch {_Help_WithoutLoaderVariables {exec -- {*}$command >/dev/null 2>/dev/null &}}]}
}

# _Help_WithoutLoaderVariables --
#
#	Evaluates a script that starts a program, in the caller's scope,
#	with the dynamic loader's variables (LD_PRELOAD, LD_LIBRARY_PATH and
#	the rest of LD_*) out of the environment, and puts them back after:
#	the toolbox often runs as root, and a program it starts must not
#	load libraries that its caller's environment names. Answers what the
#	script answers, errors included.
#
# Arguments:
#	script		the script that starts the program

proc _Help_WithoutLoaderVariables {script} {
    global env
    set saved {}
    foreach name [array names env LD_*] {
        dict set saved $name $env($name)
        unset env($name)
    }
    catch {uplevel 1 $script} result options
    dict for {name value} $saved {
        set env($name) $value
    }
    return -options $options $result
}

# _Help_IsPlainWord --
#
#	Answers 1 when exec surely passes the word to the program unchanged:
#	exec takes "|" and "|&" as pipes, and a word beginning with "|"
#	counts as one in places, a word beginning with "<", ">" or "2>" is
#	a redirection, and a last word "&" means "run in the background";
#	exec has no way of quoting any of them.
#
# Arguments:
#	word		an argument for exec

proc _Help_IsPlainWord {word} {
    expr {![regexp {^(\||<|>|2>)} $word] && $word ne "&"}
}

# _Help_RelayWords --
#
#	The words for the relaying shells above, each behind a "_" that the
#	shell takes off again: no word then begins as exec's own syntax.
#
# Arguments:
#	args		the program and its arguments

proc _Help_RelayWords {args} {
    lmap word $args {string cat _ $word}
}
