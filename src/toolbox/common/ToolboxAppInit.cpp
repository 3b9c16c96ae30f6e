/*
 * ToolboxAppInit.cpp --
 *
 *	The toolbox's own initialisation, run by EmbedInit after Tcl and Tk.
 */

#include <cstdlib>

#include "embed/EmbedMain.h"
#include "toolbox/common/NativeCommands.h"
#include "toolbox/common/StartupGuards.h"
#include "toolbox/common/TerminationSignals.h"

/*
 * ToolboxAppInit --
 *	Registers the native commands, stores the display, checks the host's
 *	version and catches the termination signals.
 * Results:
 *	TCL_OK.
 * Side effects:
 *	Ends the process with status 1 outside a virtual machine, with an
 *	incompatible host, or when the signals cannot be caught.
 */
int ToolboxAppInit(Tcl_Interp *interp)
{
    Toolbox_RegisterCommands(interp);
    CheckHostVersion();
    if (!CatchTerminationSignals()) {
        std::exit(1);
    }
    return TCL_OK;
}
