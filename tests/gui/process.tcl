# process.tcl --
#
#	Helpers of the process tests, in the namespace child: run the real
#	orlith-toolbox and the simulator as child processes, talk to the
#	toolbox with Tk `send`, and stop only the processes started here.
#	Every wait has a deadline.

# The toolbox carries out commands sent to it only with this variable in
# its environment; every toolbox the tests start inherits it. A test of
# the refusal takes it out for its own run.
set ::env(ORLITH_TEST_SEND) 1

# The toolbox keeps one instance per user and display by a lock in
# $XDG_RUNTIME_DIR (else in /tmp/orlith-UID). Each test shell has a private
# runtime folder of its own, mode 0700, removed when the shell exits, so
# that no lock of another test, or of a toolbox of the machine, counts.
# A sandbox binds it writable (child::runtimeBind), so that its toolbox
# takes the same lock as one started outside it. The folder is on the
# memory file system /dev/shm: a writable folder of a disk in a sandbox
# would be a mount that the Shrink tab lists as one to prepare.
namespace eval child {
    # The name holds the mark of a run of tools/run-tests, by which
    # tests/tools/leftovers knows the folder as one of that run's.
    variable runtimeDir [file join /dev/shm orlith-runtime-[expr {
        [info exists ::env(ORLITH_RUN_ID)] ? "$::env(ORLITH_RUN_ID)-" : ""}][pid]-[clock microseconds]]
    file mkdir $runtimeDir
    file attributes $runtimeDir -permissions 0700
    set ::env(XDG_RUNTIME_DIR) $runtimeDir
    trace add execution exit enter [list apply {{dir args} {file delete -force $dir}} $runtimeDir]
    # The words of a bwrap command line that make the runtime folder
    # writable inside the sandbox; they go after `--dev /dev`, which would
    # hide it.
    variable runtimeBind [list --bind $runtimeDir $runtimeDir]

    variable build $::env(ORLITH_BUILD_DIR)
    variable toolbox [file join $build orlith-toolbox]
    # orlith, the terminal program, on the same host calls.
    variable orlith [file join $build orlith]
    # The build's name ("build-N"), as the toolbox under test gives it:
    # the last word of its --version line, without the parentheses.
    variable buildName [string trim [lindex [exec $toolbox --version] end] ()]
    # The toolbox for the runs that click in its window or drive its
    # panels: in a sandbox where every file system of this machine is
    # read-only, so the Shrink tab lists none of them as one to prepare
    # and no click can start filling a disk. Exit status, output and
    # errors come through unchanged; the tests of signals and start-up
    # guards run the program itself.
    variable sandboxedToolbox [list bwrap --ro-bind / / --dev /dev --proc /proc \
        {*}$runtimeBind --die-with-parent -- $toolbox]
    # The port back end under test (ctest label port): ORLITH_PORTTRAP
    # names orlith-porttrap, ORLITH_PORTTRAP_OPTIONS (a list) its options,
    # and every start of the toolbox while a simulated host runs goes
    # through it (child::launch). The words of the tracer's command before
    # its socket, or empty.
    variable porttrap [expr {[info exists ::env(ORLITH_PORTTRAP)] ?
        [list $::env(ORLITH_PORTTRAP) {*}[expr {
            [info exists ::env(ORLITH_PORTTRAP_OPTIONS)] ? $::env(ORLITH_PORTTRAP_OPTIONS) : {}
        }]] : {}}]
}

# child::launch --
#	The words of a command as they are run. With the port tracer on and a
#	simulated host named in ORLITH_HOST_SOCKET, the toolbox (or orlith),
#	wherever it
#	stands among the words (after env, sh or bwrap), is run through
#	orlith-porttrap on that host: the program then finds no socket in its
#	environment and makes its host calls through the port.
proc child::launch {words} {
    variable porttrap
    variable toolbox
    variable orlith
    set at [lsearch -exact $words $toolbox]
    if {$at < 0} {
        set at [lsearch -exact $words $orlith]
    }
    if {![llength $porttrap] || $at < 0 || ![info exists ::env(ORLITH_HOST_SOCKET)]} {
        return $words
    }
    return [lreplace $words $at $at {*}$porttrap $::env(ORLITH_HOST_SOCKET) -- [lindex $words $at]]
}

# child::run --
#	Runs a command to its end and answers {status stdout stderr}, the
#	outputs exactly as written. A command still running after 30 s is
#	ended by timeout(1): status 124, or 137 when it had to be killed.
proc child::run {args} {
    set outPath [child::tempPath]
    set errPath [child::tempPath]
    set status 0
    set args [child::launch $args]
    if {[catch {exec timeout -k 5 30 {*}$args > $outPath 2> $errPath} message options]} {
        set code [dict get $options -errorcode]
        set status [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] : $code}]
    }
    return [list $status [child::slurp $outPath] [child::slurp $errPath]]
}

# child::tempPath --
#	A new empty temporary file; answers its path. Whatever the test does
#	with it, it is deleted when the shell exits.
proc child::tempPath {} {
    variable tempPaths
    close [file tempfile path]
    lappend tempPaths $path
    return $path
}
set child::tempPaths {}
trace add execution exit enter [list apply {args {
    file delete -force {*}$::child::tempPaths
}}]

# Reads a file whole and deletes it.
proc child::slurp {path} {
    set channel [open $path]
    fconfigure $channel -translation binary
    set text [read $channel]
    close $channel
    file delete $path
    return $text
}

# child::descendants --
#	The processes below a process, deepest first.
proc child::descendants {pid} {
    set found {}
    catch {
        foreach child [exec ps -o pid= --ppid $pid] {
            lappend found {*}[child::descendants $child] $child
        }
    }
    return $found
}

# child::start --
#	Starts a command in the background. Answers a handle for wait/stop.
proc child::start {args} {
    set errPath [child::tempPath]
    set chan [open |[list {*}[child::launch $args] 2> $errPath] r]
    fconfigure $chan -blocking 0
    return [dict create chan $chan pid [pid $chan] stderr $errPath]
}

# child::wait --
#	Waits up to timeout ms for a started process to end. Answers
#	{status stdout stderr}; status is "running" when it did not end.
proc child::wait {handle {timeout 10000}} {
    set chan [dict get $handle chan]
    set out ""
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {[clock milliseconds] < $deadline} {
        append out [read $chan]
        if {[eof $chan]} {
            break
        }
        after 20
        update
    }
    if {![eof $chan]} {
        return [list running $out ""]
    }
    fconfigure $chan -blocking 1
    set status 0
    if {[catch {close $chan} message options]} {
        set code [dict get $options -errorcode]
        set status [expr {[lindex $code 0] eq "CHILDSTATUS" ? [lindex $code 2] : $code}]
    }
    return [list $status $out [child::slurp [dict get $handle stderr]]]
}

# child::stop --
#	Ends a started process and the processes it started (a sandbox does
#	not pass signals on), TERM first, then KILL. Answers like child::wait.
proc child::stop {handle} {
    if {[dict get $handle chan] ni [chan names]} {
        return {}
    }
    foreach signal {TERM KILL} {
        foreach pid [dict get $handle pid] {
            foreach victim [list {*}[child::descendants $pid] $pid] {
                catch {exec kill -$signal $victim}
            }
        }
        set result [child::wait $handle 5000]
        if {[lindex $result 0] ne "running"} {
            break
        }
    }
    return $result
}

# child::ask --
#	Evaluates a script at global level in a Tk application, as Tk's
#	`send` does, and answers its result; fails with the script's error,
#	or when no answer came within timeout ms. Tk's own send waits for as
#	long as the application exists, also when it handles no events any
#	more; here the script goes out with `send -async` and the answer
#	comes back the same way.
proc child::ask {app script {timeout 10000}} {
    variable answers
    set token [incr answers(count)]
    send -async $app [list apply {{me token script} {
        set code [catch {uplevel #0 $script} result]
        send -async $me [list set ::child::answers($token) [list $code $result]]
    }} [tk appname] $token $script]
    set timer [after $timeout [list set ::child::answers($token) [list timeout {}]]]
    vwait ::child::answers($token)
    after cancel $timer
    lassign $answers($token) code result
    unset answers($token)
    switch -- $code {
        0 {return $result}
        timeout {error "no answer from $app within $timeout ms"}
        default {error $result}
    }
}

# child::waitForAnswer --
#	Asks an application (the toolbox unless named) to evaluate script
#	every 20 ms until the answer is value, or until timeout ms have
#	passed. Answers the last answer, or the last error's message when the
#	application could not answer.
proc child::waitForAnswer {script value {timeout 5000} {app orlith-toolbox}} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {1} {
        catch {child::ask $app $script} answer
        if {$answer eq $value || [clock milliseconds] > $deadline} {
            return $answer
        }
        after 20
    }
}

# child::waitForApp --
#	Waits until a Tk application of that name is registered on the
#	display and answers. Answers 1 when it does, 0 after the timeout.
proc child::waitForApp {name {timeout 10000}} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {[clock milliseconds] < $deadline} {
        if {$name in [winfo interps]} {
            if {![catch {child::ask $name {set ::tcl_version} 2000}]} {
                return 1
            }
        }
        after 50
    }
    return 0
}

# child::sendOr --
#	Sends a script to an application, answering the result or the error
#	message as {ok result} / {error message}.
proc child::sendOr {app script} {
    if {[catch {child::ask $app $script} result]} {
        return [list error $result]
    }
    return [list ok $result]
}

# child::startHost --
#	Starts a simulated host on a fresh socket and points the toolbox at
#	it (ORLITH_HOST_SOCKET). Answers a handle for hostctl and stopHost.
proc child::startHost {} {
    variable build
    set dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
        orlith-host-[pid]-[clock microseconds]]
    file mkdir $dir
    set socket [file join $dir host.sock]
    set handle [child::start [file join $build orlith-hostsim] $socket]
    dict set handle socket $socket
    dict set handle dir $dir
    set deadline [expr {[clock milliseconds] + 10000}]
    while {![file exists $socket.ctl]} {
        if {[clock milliseconds] > $deadline} {
            child::stopHost $handle
            error "the simulated host did not start"
        }
        after 20
    }
    set ::env(ORLITH_HOST_SOCKET) $socket
    return $handle
}

# child::stopHost --
#	Stops a simulated host started by startHost and removes its folder.
proc child::stopHost {handle} {
    set result [child::stop $handle]
    file delete -force [dict get $handle dir]
    unset -nocomplain ::env(ORLITH_HOST_SOCKET)
    return $result
}

# child::hostctl --
#	One control command to a simulated host; answers its reply line. A
#	host that does not answer within 10 s makes it fail.
proc child::hostctl {handle args} {
    variable build
    exec timeout 10 [file join $build orlith-hostctl] [dict get $handle socket] {*}$args
}

# child::clickAt --
#	A real click of mouse button 1 at a point of the screen, given as a
#	list {x y}. The pointer goes to a corner first: a synchronous move
#	to where it already is would never end.
proc child::clickAt {at} {
    exec timeout 10 xdotool mousemove 0 0 mousemove --sync {*}$at click 1
}

# child::startToolbox --
#	Starts the sandboxed toolbox on the simulated host and waits for it;
#	fails when it did not come within 10 s. Answers the process handle.
proc child::startToolbox {} {
    set app [child::start {*}$child::sandboxedToolbox]
    if {![child::waitForApp orlith-toolbox]} {
        child::stop $app
        error "the toolbox did not start"
    }
    return $app
}

# child::startWindowManager --
#	Starts openbox and waits up to 5 s until it manages the screen;
#	answers its handle.
proc child::startWindowManager {} {
    set wm [child::start openbox]
    set deadline [expr {[clock milliseconds] + 5000}]
    while {[catch {exec xprop -root _NET_SUPPORTING_WM_CHECK} out] || ![string match *window* $out]} {
        if {[clock milliseconds] > $deadline} {
            child::stop $wm
            error "the window manager did not start"
        }
        after 20
    }
    return $wm
}

# child::until --
#	Waits up to timeout ms until the condition, an expression evaluated
#	in the caller's scope, holds. Answers 1, or 0 at the deadline.
proc child::until {condition timeout} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {![uplevel 1 [list expr $condition]]} {
        if {[clock milliseconds] > $deadline} {
            return 0
        }
        after 20
    }
    return 1
}

# child::menuEntryPoint --
#	The screen point in the middle of an entry of a menu posted by the
#	toolbox.
proc child::menuEntryPoint {menu index} {
    child::ask orlith-toolbox [list apply {{menu index} {
        set y [expr {[winfo rooty $menu] + [$menu yposition $index] + 8}]
        list [expr {[winfo rootx $menu] + 20}] $y
    }} $menu $index]
}

# child::tabPoint --
#	The screen point in the middle of the label of a tab of one of the
#	toolbox's tab widgets.
proc child::tabPoint {tabs label} {
    child::ask orlith-toolbox [list apply {{tabs label} {
        # The tabs are drawn at idle time; a request can come first.
        update idletasks
        set canvas ::tabs::Tabs($tabs)
        foreach item [$canvas find all] {
            if {[$canvas type $item] eq "text" && [$canvas itemcget $item -text] eq $label} {
                lassign [$canvas bbox $item] x0 y0 x1 y1
                return [list [expr {[winfo rootx $tabs] + ($x0 + $x1) / 2}] \
                    [expr {[winfo rooty $tabs] + ($y0 + $y1) / 2}]]
            }
        }
        error "no tab $label in [tk appname] [pid]: [lmap i [$canvas find all] {list [$canvas type $i] [catch {$canvas itemcget $i -text} t] $t}]"
    }} $tabs $label]
}

# child::charPoint --
#	The screen point in the middle of a character of the toolbox's help
#	page.
proc child::charPoint {index} {
    child::ask orlith-toolbox [list apply {{index} {
        .help.text see $index
        update
        lassign [.help.text bbox $index] x y width height
        list [expr {[winfo rootx .help.text] + $x + $width / 2}] \
            [expr {[winfo rooty .help.text] + $y + $height / 2}]
    }} $index]
}

# child::answerStartupDialog --
#	Waits up to timeout ms, and no longer than the started process runs,
#	for the dialog of a toolbox that cannot start, found on the display by
#	its title, the toolbox's name; reads its message through Tk send and
#	chooses OK with a real click. Answers the message, or {} when no such
#	dialog came.
proc child::answerStartupDialog {handle {timeout 20000}} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {[catch {exec xdotool search --onlyvisible --name {^Orlith Tools for FreeBSD$}}]} {
        # An ended child stays a zombie until child::wait closes its pipe.
        if {[clock milliseconds] > $deadline
                || [catch {exec ps -o stat= -p [dict get $handle pid]} state]
                || [string match Z* $state]} {
            return {}
        }
        after 50
    }
    set text [child::ask orlith-toolbox {.messageBox.msg cget -text}]
    child::clickAt [child::ask orlith-toolbox {
        set ok .messageBox.button0
        list [expr {[winfo rootx $ok] + [winfo width $ok] / 2}] \
            [expr {[winfo rooty $ok] + [winfo height $ok] / 2}]
    }]
    return $text
}

# child::runFailingStart --
#	Runs a start of the toolbox that is to fail, with standard error in a
#	file (no terminal), answers its dialog (child::answerStartupDialog)
#	and waits up to 10 s more for the end. Answers {status stdout stderr
#	message}, the message {} when no dialog came.
proc child::runFailingStart {args} {
    set app [child::start {*}$args]
    set message [child::answerStartupDialog $app]
    set result [child::wait $app]
    if {[lindex $result 0] eq "running"} {
        set result [child::stop $app]
    }
    return [list {*}$result $message]
}
