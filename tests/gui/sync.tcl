# sync.tcl --
#
#	Helpers of the pointer and clipboard tests: a toolbox on a simulated
#	host whose pointer loop the test drives one poll at a time, and xclip
#	and xsel as the guest's other X clients. Include after process.tcl.

namespace eval sync {}

# sync::toolbox --
#	Evaluates a script in the running toolbox (10 s at most).
proc sync::toolbox {script} {
    child::ask orlith-toolbox $script
}

# sync::stopLoop --
#	Stops the toolbox's own 250 ms loop, so that only sync::poll polls.
proc sync::stopLoop {} {
    sync::toolbox {after cancel PointerAndClipboard}
}

# sync::poll --
#	Runs count polls of the toolbox, each one whole before the next.
proc sync::poll {{count 1}} {
    for {set i 0} {$i < $count} {incr i} {
        sync::toolbox {PointerAndClipboard; after cancel PointerAndClipboard}
    }
}

# sync::xPointer --
#	The X pointer as another client (xdotool) sees it: "x y".
proc sync::xPointer {} {
    regexp {X=(-?\d+)\s+Y=(-?\d+)} [exec timeout 10 xdotool getmouselocation --shell] -> x y
    return "$x $y"
}

# sync::hex / sync::utf8Hex --
#	Bytes, or a text's UTF-8 bytes, in lower-case hexadecimal.
proc sync::hex {bytes} {
    binary scan $bytes H* hex
    return $hex
}
proc sync::utf8Hex {text} {
    sync::hex [encoding convertto utf-8 $text]
}

# sync::read --
#	The bytes of a selection (PRIMARY or CLIPBOARD) in hexadecimal, as a
#	client reads them: xclip asking for a target, or xsel. Fails when the
#	client finds no owner or no such target.
proc sync::read {client selection {target UTF8_STRING}} {
    switch -- $client {
        xclip {set command [list xclip -o -selection [string tolower $selection] -t $target]}
        xsel {set command [list xsel -o [expr {$selection eq "PRIMARY" ? "-p" : "-b"}]]}
    }
    lassign [child::run {*}$command] status out err
    if {$status != 0} {
        error "$client found no text: $err"
    }
    return [sync::hex $out]
}

# sync::own --
#	Starts a client that owns a selection with a text (its UTF-8 bytes):
#	xclip offering UTF8_STRING, xclip offering STRING only, or xsel.
#	Waits until the client owns it, the toolbox no more. Answers a handle for child::stop.
proc sync::own {client selection text} {
    set path [child::tempPath]
    set channel [open $path w]
    fconfigure $channel -translation binary
    puts -nonewline $channel [encoding convertto utf-8 $text]
    close $channel
    set sel [string tolower $selection]
    switch -- $client {
        xclip {set owner [child::start xclip -quiet -selection $sel -i $path]}
        xclip-STRING {set owner [child::start xclip -quiet -selection $sel -t STRING -i $path]}
        xsel {
            set owner [child::start xsel --nodetach [expr {$sel eq "primary" ? "-p" : "-b"}] \
                -i < $path]
        }
    }
    set deadline [expr {[clock milliseconds] + 10000}]
    while {1} {
        # The client owns it once the selection has an owner (xclip reads
        # its TARGETS) and the toolbox has lost it.
        if {[lindex [child::run xclip -o -selection $sel -t TARGETS] 0] == 0
                && [sync::toolbox [list selection own -selection $selection]] eq ""} {
            break
        }
        if {[clock milliseconds] > $deadline} {
            child::stop $owner
            error "$client did not take $selection"
        }
        after 20
    }
    file delete $path
    return $owner
}

# sync::noOwners --
#	Ends the given owner clients and the toolbox's own selections, so
#	that neither PRIMARY nor CLIPBOARD has an owner.
proc sync::noOwners {owners} {
    foreach owner $owners {
        child::stop $owner
    }
    sync::toolbox {
        selection clear -selection PRIMARY
        selection clear -selection CLIPBOARD
    }
}

# sync::ownWish --
#	Starts a wish that owns the given selections with a text (its UTF-8
#	bytes) and serves them with Tk's own handlers, INCR for a long text
#	included; waits up to 10 s until it owns them. Answers a handle for
#	child::stop; its pid is [dict get $handle pid].
proc sync::ownWish {selections text} {
    set path [child::tempPath]
    set channel [open $path w]
    fconfigure $channel -translation binary
    puts -nonewline $channel [encoding convertto utf-8 $text]
    close $channel
    set script [child::tempPath]
    set channel [open $script w]
    puts $channel [list set path $path]
    puts $channel [list set selections $selections]
    puts $channel {
        wm withdraw .
        # Read as bytes: Tcl 8.6's channel conversion garbles a four-byte
        # character that its buffer cuts.
        set channel [open $path rb]
        set text [encoding convertfrom utf-8 [read $channel]]
        close $channel
        proc serve {offset count} {
            return [string range $::text $offset [expr {$offset + $count - 1}]]
        }
        foreach sel $selections {
            selection handle -selection $sel . serve
            selection own -selection $sel .
        }
        puts ready
        flush stdout
    }
    close $channel
    set owner [child::start wish $script]
    set deadline [expr {[clock milliseconds] + 10000}]
    set out ""
    while {[string first ready $out] < 0} {
        append out [::read [dict get $owner chan]]
        if {[clock milliseconds] > $deadline} {
            child::stop $owner
            error "wish did not take $selections"
        }
        after 20
    }
    file delete $path $script
    return $owner
}

# sync::freeze / sync::thaw --
#	Stops a started owner's process (it then answers no request) and lets
#	it go on.
proc sync::freeze {owner} {
    exec kill -STOP {*}[dict get $owner pid]
}
proc sync::thaw {owner} {
    exec kill -CONT {*}[dict get $owner pid]
}
