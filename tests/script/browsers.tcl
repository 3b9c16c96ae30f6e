# browsers.tcl --
#
#	Fake browsers for the tests of web links: small /bin/sh scripts in a
#	folder of their own that record every run's arguments, exactly, in
#	a log, and then do what the test asks (exit with a status, wait for
#	a file, never end). Every wait has a deadline.

namespace eval fake {
    variable dir [file join [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : "/tmp"}] \
        orlith-browsers-[pid]-[clock microseconds]]
    variable log [file join $dir runs.log]
    variable savedPath $::env(PATH)
}

# fake::setUp --
#	A fresh folder and an empty log; PATH names only the folder's bin.
proc fake::setUp {} {
    variable dir
    variable log
    file delete -force $dir
    file mkdir [file join $dir bin]
    close [open $log w]
    set ::env(PATH) [file join $dir bin]
}

# fake::tearDown --
#	Ends, by their pids, the fakes that wrote them into *.pid files, the
#	processes they started, and every process whose command line names
#	the fakes' folder (a browser's helpers that left their parent);
#	restores PATH and removes the folder.
proc fake::tearDown {} {
    variable dir
    variable savedPath
    set ::env(PATH) $savedPath
    set victims {}
    foreach pidFile [glob -nocomplain [file join $dir *.pid]] {
        set channel [open $pidFile]
        set pids [read $channel]
        close $channel
        foreach pid $pids {
            lappend victims $pid {*}[fake::Descendants $pid]
        }
    }
    foreach line [split [exec ps -eo pid=,args=] \n] {
        if {[string first $dir $line] >= 0 && [regexp {^\s*(\d+)} $line -> pid]} {
            lappend victims $pid
        }
    }
    foreach victim [lsort -unique $victims] {
        if {$victim != [pid]} {
            catch {exec kill -KILL $victim}
        }
    }
    file delete -force $dir
}

# The processes below a process.
proc fake::Descendants {pid} {
    set found {}
    catch {
        foreach child [exec ps -o pid= --ppid $pid] {
            lappend found $child {*}[fake::Descendants $child]
        }
    }
    return $found
}

# fake::program --
#	Writes an executable fake at path (relative: in the folder's bin):
#	it records its arguments, then runs body, a /bin/sh script. In body,
#	$DIR is the fakes' folder. Answers the full path.
proc fake::program {path body} {
    variable dir
    variable log
    if {[file pathtype $path] ne "absolute"} {
        set path [file join $dir bin $path]
    }
    file mkdir [file dirname $path]
    set channel [open $path w]
    puts $channel "#!/bin/sh"
    puts $channel "DIR='$dir'"
    # The number of arguments, then each, every one ended by a NUL byte.
    puts $channel "printf '%s\\0' \"\$#\" \"\$@\" >> '$log'"
    puts $channel $body
    close $channel
    file attributes $path -permissions 0755
    return $path
}

# fake::runs --
#	The runs recorded so far: a list of argument lists.
proc fake::runs {} {
    variable log
    set channel [open $log rb]
    set data [encoding convertfrom utf-8 [read $channel]]
    close $channel
    set fields [split $data \0]
    set runs {}
    set i 0
    while {$i < [llength $fields] - 1} {
        set count [lindex $fields $i]
        lappend runs [lrange $fields $i+1 $i+$count]
        incr i [expr {$count + 1}]
    }
    return $runs
}

# fake::waitForRuns --
#	Waits up to timeout ms, the event loop going, until count runs are
#	recorded; answers the runs recorded then.
proc fake::waitForRuns {count {timeout 5000}} {
    set deadline [expr {[clock milliseconds] + $timeout}]
    while {[llength [fake::runs]] < $count && [clock milliseconds] < $deadline} {
        after 20 [list set ::fake::tick 1]
        vwait ::fake::tick
    }
    fake::runs
}

# fake::whenUp --
#	Runs script at global level once the toplevel w is mapped. A window
#	that is not up within 5 s, or a script that fails, is noted in
#	::fake::errors and w is destroyed, so that a test waiting for it
#	goes on and fails instead of hanging.
proc fake::whenUp {w script} {
    after 10 [list fake::PollUp $w $script [expr {[clock milliseconds] + 5000}]]
}

proc fake::PollUp {w script deadline} {
    if {[winfo exists $w] && [winfo ismapped $w]} {
        update idletasks
        if {[catch {uplevel #0 $script} message]} {
            lappend ::fake::errors $message
            catch {destroy $w}
        }
    } elseif {[clock milliseconds] > $deadline} {
        lappend ::fake::errors "$w did not come up"
    } else {
        after 10 [list fake::PollUp $w $script $deadline]
    }
}

# fake::answerDialog --
#	Once the DialogWin w is up, notes its message in ::fake::dialogs and
#	chooses its first button.
proc fake::answerDialog {w} {
    fake::whenUp $w [list apply {{w} {
        lappend ::fake::dialogs [list [wm title $w] [$w.msg cget -text]]
        $w.button0 invoke
    }} $w]
}

set fake::errors {}
set fake::dialogs {}
