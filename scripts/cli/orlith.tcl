# orlith.tcl --
#
#	Main script of orlith, the toolbox's jobs from a terminal. Its Tcl
#	has no Tk: it sources the window's scripts that need none (host.tcl
#	for requests, devices and options, wiperCore.tcl for disk
#	shrinking), so that every rule and text is the window's. The native
#	start-up has checked the host and answered the words that need none
#	(help, --version, usage errors); here the word in argv runs, and the
#	script ends the process with its status: 0 done, 1 failed (one line
#	on standard error), 2 usage.
#
#	What the program writes: results (and --json documents) on standard
#	output; messages and progress there too on a terminal, else on
#	standard error, so that a script reading standard output gets the
#	results alone.

source "host.tcl"
source "cli/words.tcl"
# The word. Only shrink needs the wiper's rules and the progress lines:
# the other words start without reading them.
set word [lindex $argv 0]
if {$word eq "shrink"} {
    source "wiperCore.tcl"
    source "cli/progress.tcl"
}

namespace eval cli {
    # Whether standard output is a terminal, and where messages go.
    variable tty [Cli_IsTerminal stdout]
    variable messages [expr {$tty ? "stdout" : "stderr"}]
    # The termination signal that cancelled a preparation, 0 while none.
    variable signal 0
}

# cli::say --
#	A message for the user.
proc cli::say {text} {
    puts $cli::messages $text
    flush $cli::messages
}

# cli::oneLine --
#	A text of the window's, made for a dialog, as one line.
proc cli::oneLine {text} {
    regsub -all {\s*\n\s*} [string trim $text] " " line
    return $line
}

# cli::fail --
#	Ends with status 1 and the reason, one line, on standard error.
proc cli::fail {text} {
    puts stderr [cli::oneLine $text]
    exit 1
}

# cli::usage --
#	Ends with status 2: the words do not fit.
proc cli::usage {text} {
    puts stderr "orlith: $text"
    exit 2
}

# An error that no word expected still ends with one line and status 1.
if {[catch {cli::word::$word {*}[lrange $argv 1 end]} message]} {
    cli::fail "orlith $word: $message"
}
exit 0
