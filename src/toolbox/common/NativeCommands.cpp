/*
 * NativeCommands.cpp --
 *
 *	The table of the toolbox's native commands.
 */

#include "toolbox/common/NativeCommands.h"

#include <span>
#include <tk.h>

Display *storedDisplay = nullptr;
Window storedRootWindow = 0;

namespace {

struct NativeCommand {
    const char *name;
    Tcl_CmdProc *proc;
};

/* The toolbox's native commands, registered in this order. */
const NativeCommand nativeCommands[] = {
    {nullptr, nullptr},
};

} // namespace

void Toolbox_RegisterCommands(Tcl_Interp *interp)
{
    for (const NativeCommand &command : std::span(nativeCommands)) {
        if (command.name != nullptr) {
            Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
        }
    }
    Tk_Window mainWindow = Tk_MainWindow(interp);
    if (mainWindow != nullptr) {
        storedDisplay = Tk_Display(mainWindow);
        storedRootWindow = DefaultRootWindow(storedDisplay);
    }
}
