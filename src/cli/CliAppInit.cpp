/*
 * CliAppInit.cpp --
 *
 *	CliAppInit (CliAppInit.h).
 */

#include "cli/CliAppInit.h"

#include <cstdlib>
#include <string>

#include "cli/CliCommandTable.h"
#include "toolbox/commands/HostFacts.h"
#include "toolbox/startup/StartupGuards.h"
#include "toolbox/startup/TerminationSignals.h"
#include "version/ToolboxVersion.h"

/*
 * CliAppInit --
 *	Registers orlith's commands (CliCommandTable.h), the array hostFacts
 *	and the version line (the global cliVersion), checks the host's version as the toolbox does
 *and catches the termination signals. There is no window to show a refused start in: its message
 *goes to standard error alone. Results: TCL_OK. Side effects: Ends the process with status 1
 *outside a virtual machine, with an incompatible host, with no answer from a simulated one, or when
 *the signals cannot be caught.
 */
int CliAppInit(Tcl_Interp *interp)
{
    for (const NativeCommand &command : Cli_Commands()) {
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    }
    HostFacts_Publish(interp);
    Tcl_SetVar(interp, "cliVersion", std::string(TOOLBOX_VERSION_LINE).c_str(), TCL_GLOBAL_ONLY);
    CheckHostVersion(nullptr, nullptr);
    if (!CatchTerminationSignals()) {
        std::exit(1);
    }
    return TCL_OK;
}
