/*
 * TestShellAppInit.cpp --
 *
 *	ToolboxAppInit of toolbox-testshell: the toolbox's native commands and
 *	signals, without the host version check, so that script tests of the
 *	libraries run without a host. Tests that make host calls start
 *	orlith-hostsim and set ORLITH_HOST_SOCKET themselves.
 */

#include <cstdlib>

#include "embed/EmbedMain.h"
#include "toolbox/common/NativeCommands.h"
#include "toolbox/common/TerminationSignals.h"

int ToolboxAppInit(Tcl_Interp *interp)
{
    Toolbox_RegisterCommands(interp);
    if (!CatchTerminationSignals()) {
        std::exit(1);
    }
    return TCL_OK;
}
