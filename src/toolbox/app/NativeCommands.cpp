/*
 * NativeCommands.cpp --
 *
 *	Registration of the native commands (NativeCommands.h).
 */

#include "toolbox/app/NativeCommands.h"

#include <tk.h>

#include "toolbox/app/NativeCommandTable.h"
#include "toolbox/commands/HostFacts.h"
#include "toolbox/commands/StoredDisplay.h"

/*
 * Toolbox_RegisterCommands --
 *	Registers the native commands in their fixed order (shared by the
 *	program and the test shell), sets the array hostFacts and, in a program with a main window,
 *	stores its display and the root window of its default screen for the
 *	X pointer commands.
 * Results:
 *	None.
 * Side effects:
 *	Creates the commands in interp; sets storedDisplay and
 *	storedRootWindow.
 */
void Toolbox_RegisterCommands(Tcl_Interp *interp)
{
    for (const NativeCommand &command : Toolbox_NativeCommands()) {
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    }
    HostFacts_Publish(interp);
    Tk_Window mainWindow = Tk_MainWindow(interp);
    if (mainWindow != nullptr) {
        storedDisplay = Tk_Display(mainWindow);
        storedRootWindow = DefaultRootWindow(storedDisplay);
    }
}
