/*
 * TestShellAppInit.cpp --
 *
 *	Entry and initialisation procedure of toolbox-testshell: the
 *	toolbox's native commands and signals, without the host version
 *	check, so that script tests of the libraries run without a host.
 *	Tests that make host calls start orlith-hostsim and set
 *	ORLITH_HOST_SOCKET themselves. Its builtin table has tcltest and its
 *	own main script (testshell.tcl) in place of the toolbox's.
 */

#include <cstdlib>

#include "toolbox/app/NativeCommands.h"
#include "toolbox/app/ToolboxMain.h"
#include "toolbox/startup/TerminationSignals.h"

namespace {

int TestShellAppInit(Tcl_Interp *interp)
{
    Toolbox_RegisterCommands(interp);
    if (!CatchTerminationSignals()) {
        std::exit(1);
    }
    return TCL_OK;
}

} // namespace

int main(int argc, char **argv)
{
    return Toolbox_Main(argc, argv, TestShellAppInit);
}
