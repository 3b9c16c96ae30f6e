/*
 * NativeCommands.cpp --
 *
 *	The table of the toolbox's native commands.
 */

#include "toolbox/common/NativeCommands.h"

#include <span>
#include <tk.h>

#include "toolbox/common/DeviceCommands.h"
#include "toolbox/common/PointerCommands.h"
#include "toolbox/common/SelectionCommands.h"
#include "toolbox/common/VersionCommands.h"

// Binds script command names to their C++ handlers in one interpreter, then keeps the X display
// and root window that GetXPointerPos and SetXPointerPos use. Tk must have made the main window
// before registration, or these two variables stay unchanged.
Display *storedDisplay = nullptr;
Window storedRootWindow = 0;

namespace {

struct NativeCommand {
    const char *name;
    // String-based handler: argv[0] is the command name, so "setCursorPos 10 20" arrives with argc
    // 3.
    Tcl_CmdProc *proc;
};

/* The toolbox's native commands, registered in this order. */
const NativeCommand nativeCommands[] = {
    {"getCursorPos", GetCursorPosCmd},
    {"setCursorPos", SetCursorPosCmd},
    {"oltHasSelection", OltHasSelectionCmd},
    {"getSelection", GetSelectionCmd},
    {"setSelection", SetSelectionCmd},
    {"getGUIState", GetGUIStateCmd},
    {"setGUIState", SetGUIStateCmd},
    {"getDeviceList", GetDeviceListCmd},
    {"setDeviceState", SetDeviceStateCmd},
    {"about", AboutCmd},
    {"cphost", CphostCmd},
    {"GetXPointerPos", GetXPointerPosCmd},
    {"SetXPointerPos", SetXPointerPosCmd},
};

} // namespace

void Toolbox_RegisterCommands(Tcl_Interp *interp)
{
    for (const NativeCommand &command : std::span(nativeCommands)) {
        // Replaces a command of the same name; the handlers get null client data.
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    }
    Tk_Window mainWindow = Tk_MainWindow(interp);
    if (mainWindow != nullptr) {
        storedDisplay = Tk_Display(mainWindow);
        // Root of the display's default screen, which need not be the main window's screen.
        storedRootWindow = DefaultRootWindow(storedDisplay);
    }
}
