# testshell.tcl --
#
#	Main script of toolbox-testshell: the toolbox's interpreter (builtin
#	files, native commands, Tk) running one tcltest file from disk instead
#	of the toolbox.
#
#	Usage: toolbox-testshell FILE.test [tcltest option value ...]
#	Exit status: 0 when every test passed, 1 when one failed or the file
#	raised an error, 77 (ctest's SKIP_RETURN_CODE) when none failed but
#	some did not run for want of a constraint, which the last line of
#	output names, 2 for a usage error. Cases of an extra constraint
#	(testshell(extras)) that did not run are named too, but do not make
#	the file skipped.

package require tcltest 2.5
wm withdraw .

if {[llength $argv] < 1} {
    puts stderr "usage: toolbox-testshell FILE.test \[tcltest option value ...\]"
    exit 2
}
set testshell(file) [file normalize [lindex $argv 0]]
set testshell(failed) 0
set testshell(skipped) {}
set argv [lrange $argv 1 end]
if {[catch {tcltest::configure -singleproc 1 {*}$argv} message]} {
    puts stderr "toolbox-testshell: $message"
    exit 2
}
# With Tk loaded and not interactive, cleanupTests would `exit` (status 0)
# itself; the shell exits with the failure count instead.
tcltest::testConstraint interactive 1

# Reads a Tcl file from disk (next to the test file, unless the name is
# absolute) into the global scope: `source` reads builtin files only.
# While it runs, [info script] names that file, as under `source`.
proc testshell_include {name} {
    set path [file join [file dirname $::testshell(file)] $name]
    set channel [open $path]
    set script [read $channel]
    close $channel
    set including [info script]
    info script $path
    try {
        uplevel #0 $script
    } finally {
        info script $including
    }
}

# testshell_missing --
#	The programs of a list that are not on PATH.
proc testshell_missing {programs} {
    lmap program $programs {
        if {[auto_execok $program] ne ""} continue
        set program
    }
}

# The constraints "these programs are installed", for every test file:
# constraint name and the programs it needs on PATH. Set before the file
# runs, so that a test that changes env(PATH) changes no answer;
# testshell(missing) keeps, by constraint, the programs not found.
set testshell(tools) {
    clients     {xclip xsel}
    imagemagick import
    ntfs        {mkntfs ntfs-3g}
    openbox     openbox
    tmux        tmux
    wish        wish8.6
    xclip       xclip
    xdotool     xdotool
    xrdb        xrdb
    xsel        xsel
    xterm       xterm
    zerofree    zerofree
}
set testshell(missing) [apply {{tools} {
    dict map {constraint programs} $tools {
        set missing [testshell_missing $programs]
        tcltest::testConstraint $constraint [expr {$missing eq ""}]
        set missing
    }
}} $testshell(tools)]

# The constraints of cases that add to what a file covers where the
# machine allows it: a browser that this machine may have, a build
# without the sanitizers. Their cases not running leaves the file's own
# coverage whole, so the file still passes (the output names them).
set testshell(extras) {chromium withoutSanitizer}

# cleanupTests clears its counters after it printed them; keep them. The
# skips a user asked for (-match, -skip) are no skips for want of a
# constraint.
proc tcltest::cleanupTestsHook {} {
    variable numTests
    variable skippedBecause
    set ::testshell(failed) $numTests(Failed)
    set ::testshell(total) $numTests(Total)
    set ::testshell(ran) [expr {$numTests(Passed) + $numTests(Failed)}]
    set ::testshell(skipped) [dict remove [array get skippedBecause] \
        userSpecifiedSkip userSpecifiedNonMatch userSpecifiedLimitConstraint]
}

# testshell_skipReason --
#	The line that says which constraints kept how many cases from running,
#	with the programs missing for a tool constraint.
proc testshell_skipReason {} {
    set reasons {}
    foreach constraint [lsort [dict keys $::testshell(skipped)]] {
        set count [dict get $::testshell(skipped) $constraint]
        set reason "$constraint ($count [expr {$count == 1 ? "case" : "cases"}]"
        if {[dict exists $::testshell(missing) $constraint]} {
            append reason "; not installed: " [dict get $::testshell(missing) $constraint]
        }
        lappend reasons "$reason)"
    }
    format "%s: %d of %d cases ran; skipped for want of: %s" \
        [file tail $::testshell(file)] $::testshell(ran) $::testshell(total) \
        [join $reasons ", "]
}

set testshell(channel) [open $testshell(file)]
set testshell(script) [read $testshell(channel)]
close $testshell(channel)
info script $testshell(file)
if {[catch {uplevel #0 $testshell(script)} testshell(message)]} {
    puts stderr "$testshell(file): $::errorInfo"
    exit 1
}
if {$testshell(failed) > 0} {
    exit 1
}
if {[dict size $testshell(skipped)] > 0} {
    puts [testshell_skipReason]
    if {[dict size [dict remove $testshell(skipped) {*}$testshell(extras)]] > 0} {
        exit 77
    }
}
exit 0
