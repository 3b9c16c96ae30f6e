/*
 * ConsoleScript.cpp --
 *
 *	The builtin console window.
 */

#include "embed/ConsoleScript.h"

namespace {

// Keeps a small Tcl console as script text, which opens its window when sourced, or raises the one
// that already exists. Return evaluates the entry under catch, so a failing command is logged in
// red instead of raising an error. The log is enabled only while text is appended, since a
// disabled text widget ignores inserts.
const char consoleText[] = R"tcl(# A console for typing Tcl commands into the running program.
# Each line typed into the entry is evaluated at global level; the
# command and its result (or error) are appended to the log above it.

proc Et_Console {} {
    set w .etConsole
    if {[winfo exists $w]} {
        wm deiconify $w
        raise $w
        return
    }
    toplevel $w
    wm title $w "Console"
    text $w.log -width 72 -height 16 -yscrollcommand [list $w.scroll set] -state disabled
    scrollbar $w.scroll -command [list $w.log yview]
    entry $w.input
    pack $w.input -side bottom -fill x
    pack $w.scroll -side right -fill y
    pack $w.log -side left -fill both -expand 1
    $w.log tag configure error -foreground red
    bind $w.input <Return> [list Et_ConsoleEval $w]
    focus $w.input
}

proc Et_ConsoleEval {w} {
    set command [$w.input get]
    $w.input delete 0 end
    set failed [catch {uplevel #0 $command} result]
    $w.log configure -state normal
    $w.log insert end "% $command\n"
    if {$result ne ""} {
        $w.log insert end "$result\n" [expr {$failed ? "error" : ""}]
    }
    $w.log configure -state disabled
    $w.log see end
}

Et_Console
)tcl";

} // namespace

// The length leaves out the literal's closing zero byte, which still follows the text in memory:
// EvalBuiltin passes the data to Tcl_Eval without a length.
const std::string_view consoleScript(consoleText, sizeof consoleText - 1);
