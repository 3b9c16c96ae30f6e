/*
 * ToolboxAppInit.cpp --
 *
 *	The toolbox's own initialisation, run by EmbedInit after Tcl and Tk.
 */

#include <cstdlib>

#include "toolbox/app/ToolboxAppInit.h"

#include "toolbox/app/CommandLine.h"
#include "toolbox/app/ForeignEvents.h"
#include "toolbox/app/ForeignOptions.h"
#include "toolbox/app/ForeignScripts.h"
#include "toolbox/app/NativeCommands.h"
#include "toolbox/app/SingleInstance.h"
#include "toolbox/app/StartupFailure.h"
#include "toolbox/startup/StartupGuards.h"
#include "toolbox/startup/TerminationSignals.h"

/*
 * ToolboxAppInit --
 *	Closes the toolbox to other clients of the display (sent commands,
 *	X resources beyond colours and fonts, sent key and button events),
 *	registers the native commands and the single-instance commands of
 *	the script, gives the script the usage text (the global
 *	toolboxUsage), checks the host's version and catches the termination
 *	signals.
 * Results:
 *	TCL_OK, or TCL_ERROR with the message in the interpreter.
 * Side effects:
 *	Ends the process with status 1 outside a virtual machine, with an
 *	incompatible host, with no answer from a simulated one (each after a
 *	dialog when no terminal shows the message), or when the signals
 *	cannot be caught.
 */
int ToolboxAppInit(Tcl_Interp *interp)
{
    ForeignScripts_RefuseSend();
    ForeignEvents_IgnoreSent();
    if (ForeignOptions_Load(interp) != TCL_OK) {
        return TCL_ERROR;
    }
    Toolbox_RegisterCommands(interp);
    SingleInstance_RegisterCommands(interp);
    const char *program = Tcl_GetVar(interp, "argv0", TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "toolboxUsage",
               CommandLine_Usage(program != nullptr ? program : "orlith-toolbox").c_str(),
               TCL_GLOBAL_ONLY);
    CheckHostVersion(StartupFailure_ReportHost, interp);
    if (!CatchTerminationSignals()) {
        std::exit(1);
    }
    return TCL_OK;
}
