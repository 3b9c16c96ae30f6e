/*
 * NativeCommandTable.cpp --
 *
 *	The table of the toolbox's native commands.
 */

#include "toolbox/app/NativeCommandTable.h"

#include "toolbox/commands/DeviceCommands.h"
#include "toolbox/commands/HostCopyCommands.h"
#include "toolbox/commands/MessageCommands.h"
#include "toolbox/commands/OptionCommands.h"
#include "toolbox/commands/PointerCommands.h"
#include "toolbox/commands/SelectionCommands.h"
#include "toolbox/commands/VersionCommands.h"
#include "toolbox/commands/XSelectionCommands.h"
#include "toolbox/commands/XSelectionServer.h"
#include "toolbox/disk/PartitionCommands.h"
#include "toolbox/disk/WiperCommands.h"

namespace {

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
    {"ServeXSelection", ServeXSelectionCmd},
    {"GetXSelection", GetXSelectionCmd},
    {"Message_Open", MessageOpenCmd},
    {"Message_Send", MessageSendCmd},
    {"Message_Receive", MessageReceiveCmd},
    {"Message_Close", MessageCloseCmd},
    {"Partition_Open", PartitionOpenCmd},
    {"Partition_Split", PartitionSplitCmd},
    {"Partition_Prop", PartitionPropCmd},
    {"Partition_Changed", PartitionChangedCmd},
    {"Partition_Close", PartitionCloseCmd},
    {"Wiper_Start", WiperStartCmd},
    {"Wiper_Next", WiperNextCmd},
    {"Wiper_Cancel", WiperCancelCmd},
    {"Wiper_Status", WiperStatusCmd},
};

} // namespace

/*
 * Toolbox_NativeCommands --
 *	The table of the native commands.
 * Results:
 *	The commands in the order they are registered.
 */
std::span<const NativeCommand> Toolbox_NativeCommands()
{
    // The array converts to a span that takes its length from the array's type, so a row added to
    // or removed from the table needs no count or end marker changed with it. The span copies
    // nothing: it points at the array, which has static storage duration, so callers may keep it
    // after this call. Toolbox_RegisterCommands passes each row to Tcl_CreateCommand with null
    // client data, so a command that needs state of its own has to be created elsewhere, as the
    // single-instance commands are. Tcl replaces a command of the same name, so of two rows with
    // one name the later would win.
    return nativeCommands;
}
