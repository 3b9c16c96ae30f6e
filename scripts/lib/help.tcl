# help.tcl --
#
#	The help window, a reusable, non-modal toplevel showing a page of
#	plain text with links under "See Also:", and helpOpenURL, which
#	opens a web address in the browser.
#
#	Per help window <name>, the global array named after its text widget
#	(<name>.text) holds element url<i>:url, the address of link i; the
#	link's characters carry the text tag url<i>.
#
#	The global array helpRun follows the remote requests to the browser:
#	    helpRun(count)  the number of requests made so far
#	    helpRun(<n>)    request n while it runs: empty, then "ok",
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
    # 1. A window that exists is emptied and used again.

    if {[winfo exists $name]} {
        foreach child [winfo children $name] {
            destroy $child
        }
    } else {
        toplevel $name
    }
    upvar #0 $name.text links
    unset -nocomplain links

    # 2. Title, icon name and size, and on top of the other windows with
    #    the focus, where Escape closes it as OK does.

    wm title $name "$title Help"
    wm iconname $name "$title Help"
    wm minsize $name 400 400
    if {[wm state $name] eq "iconic"} {
        wm deiconify $name
    }
    raise $name
    focus $name
    bind $name <Escape> [list destroy $name]

    # 3. and 4. The OK button at the bottom, a sunken line above it.

    button $name.ok -text "OK" -width 7 -command [list destroy $name]
    pack $name.ok -side bottom -anchor s -pady 1m
    frame $name.div2 -relief sunken -bd 1 -height 1m
    pack $name.div2 -side bottom -fill x

    # 5. The page.

    text $name.text -relief flat -wrap word -height 0
    $name.text insert end $text

    # 6. The links, each underlined and blue, a hand over it; a click
    #    opens its address, read at that moment.

    if {[llength $urls] > 0} {
        $name.text insert end "\nSee Also:\n"
        set i 0
        foreach entry $urls {
            lassign $entry address label
            set links(url$i:url) $address
            $name.text insert end $label url$i
            $name.text tag configure url$i -underline true -foreground blue -spacing1 5
            helpBind $name.text url$i <Enter> {%W configure -cursor hand2}
            helpBind $name.text url$i <Leave> {%W configure -cursor xterm}
            helpBind $name.text url$i <ButtonPress-1> {_Help_Follow %W %T}
            $name.text insert end \n
            incr i
        }
    }

    # 7. Read only.

    $name.text configure -state disabled

    # 8. and 9. The scroll bar along the right edge, the text filling the
    #    rest.

    scrollbar $name.scroll -bd 2 -width 12 -command [list $name.text yview]
    $name.text configure -yscrollcommand [list $name.scroll set]
    pack $name.scroll -side right -fill y
    pack $name.text -side right -padx 2m -pady 2m -anchor n -fill both -expand 1

    # 10. The text asks for no height; this empty frame sets the window's.

    frame $name.spacer -height 400p
    pack $name.spacer
    return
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

    # 1. The browser. Hardly a desktop has netscape now; xdg-open hands
    #    the address to the user's own browser.

    if {[Shell_DoesBinaryExist netscape] && ![Shell_DoesBinaryExist xdg-open]} {
        if {![_Help_Start xdg-open $url]} {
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

    # 2. A running browser shows the address in its window and raises it.

    set request "openURL($url, $PRODUCT_GENERIC_NAME_LOWER-window, raise)"
    if {[_Help_Remote $netscape $request]} {
        return
    }

    # 3. and 4. Otherwise a new browser, started with the address.

    if {![_Help_Start $netscape $url]} {
        DialogWin .error "Help System Error" "Can't open $netscape." {} 0 OK
    }
}

# _Help_Remote --
#
#	Runs the browser with "-remote request", its outputs discarded, and
#	waits for it with the event loop going, so that the windows repaint
#	and answer meanwhile. Answers 1 when it exited with status 0, 0 when
#	it failed, could not be run, or still runs after 5 s; a browser that
#	does not know -remote simply starts and never exits. One still
#	running is left to run: it may be the window the user now sees.
#
# Arguments:
#	program		the browser's name or path
#	request		the remote-control request

proc _Help_Remote {program request} {
    global helpRun

    # 1. The browser runs under /bin/sh, which waits for it: the pipe to
    #    us is the shell's alone, so its end is the browser's exit, even
    #    when the browser leaves processes behind, and the shell's status
    #    is the browser's.

    set id [incr helpRun(count)]
    set helpRun($id) ""
    set relay {
        for word in "$@"; do set -- "$@" "${word#_}"; shift; done
        "$@" </dev/null >/dev/null 2>&1
    }
    set words [_Help_RelayWords $program -remote $request]
    if {[catch {open |[list /bin/sh -c $relay sh {*}$words 2>/dev/null] r} chan]} {
        unset helpRun($id)
        return 0
    }

    # 2. Wait for its end, at most 5 s.

    fconfigure $chan -blocking 0
    fileevent $chan readable [list _Help_RemoteReadable $chan $id]
    set timer [after 5000 [list set ::helpRun($id) timeout]]
    vwait ::helpRun($id)
    after cancel $timer

    # 3. A request that timed out lets go of its pipe without waiting;
    #    Tcl reaps the shell when it ends.

    set result $helpRun($id)
    unset helpRun($id)
    if {$result eq "timeout"} {
        fileevent $chan readable {}
        close $chan
    }
    expr {$result eq "ok"}
}

# _Help_RemoteReadable --
#
#	The remote request's pipe is readable: at its end, the request is
#	over, and its exit status tells whether it worked.
#
# Arguments:
#	chan		the pipe from the relaying shell
#	id		the request's number in helpRun

proc _Help_RemoteReadable {chan id} {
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
    expr {![catch {exec -- {*}$command >/dev/null 2>/dev/null &}]}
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
