# testshell.tcl --
#
#	Main script of toolbox-testshell: the toolbox's interpreter (builtin
#	files, native commands, Tk) running one tcltest file from disk instead
#	of the toolbox.
#
#	Usage: toolbox-testshell FILE.test [tcltest option value ...]
#	Exit status: 0 when every test passed, 1 when one failed or the file
#	raised an error, 2 for a usage error.

package require tcltest 2.5
wm withdraw .

if {[llength $argv] < 1} {
    puts stderr "usage: toolbox-testshell FILE.test \[tcltest option value ...\]"
    exit 2
}
set testshell(file) [file normalize [lindex $argv 0]]
set testshell(failed) 0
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

# cleanupTests clears its counters after it printed them; keep the count.
proc tcltest::cleanupTestsHook {} {
    set ::testshell(failed) $::tcltest::numTests(Failed)
}

set testshell(channel) [open $testshell(file)]
set testshell(script) [read $testshell(channel)]
close $testshell(channel)
info script $testshell(file)
if {[catch {uplevel #0 $testshell(script)} testshell(message)]} {
    puts stderr "$testshell(file): $::errorInfo"
    exit 1
}
exit [expr {$testshell(failed) > 0}]
