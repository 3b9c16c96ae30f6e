# cases.tcl --
#
#	Helpers of the script tests, read with testshell_include. Tables of
#	cases: each helper runs every case and answers one line per case that
#	went otherwise, so that a failure names the case. A case runs in a
#	scope of its own in the global namespace. And the capture of
#	background errors.

# checkCases --
#	Runs each {script expected} pair of cases and returns one line per
#	case whose result differs.
proc checkCases {cases} {
    set failures {}
    foreach {script expected} $cases {
        set result [apply [list {} $script]]
        if {$result ne $expected} {
            lappend failures "[list $script]: got [list $result], expected [list $expected]"
        }
    }
    join $failures \n
}

# checkErrors --
#	As checkCases, for {script message} pairs of scripts that must fail.
proc checkErrors {cases} {
    set failures {}
    foreach {script expected} $cases {
        if {![catch {apply [list {} $script]} message]} {
            lappend failures "[list $script]: no error, result [list $message]"
        } elseif {$message ne $expected} {
            lappend failures "[list $script]: error [list $message], expected [list $expected]"
        }
    }
    join $failures \n
}

# captureBackgroundErrors --
#	Keeps the messages of the shell's background errors in ::bgerrors
#	(emptied first) instead of letting them bring up Tk's error dialog,
#	which would stop the test shell. Answers the handler that was in
#	place, for a test that puts it back.
proc captureBackgroundErrors {} {
    set ::bgerrors {}
    set previous [interp bgerror {}]
    interp bgerror {} [list apply {{message options} {lappend ::bgerrors $message}}]
    return $previous
}
