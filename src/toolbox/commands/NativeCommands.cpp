/*
 * NativeCommands.cpp --
 *
 *	Registration of the native commands and the stored display.
 */

#include "toolbox/commands/NativeCommands.h"

#include <tk.h>

#include "toolbox/commands/NativeCommandTable.h"
#include "toolbox/commands/StoredDisplay.h"

void Toolbox_RegisterCommands(Tcl_Interp *interp)
{
    for (const NativeCommand &command : Toolbox_NativeCommands()) {
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    }
    Tk_Window mainWindow = Tk_MainWindow(interp);
    if (mainWindow != nullptr) {
        storedDisplay = Tk_Display(mainWindow);
        storedRootWindow = DefaultRootWindow(storedDisplay);
    }
}
