/*
 * CliCommandTable.cpp --
 *
 *	The table of orlith's native commands (CliCommandTable.h).
 */

#include "cli/CliCommandTable.h"

#include "cli/CliJson.h"
#include "cli/CliTerminal.h"
#include "toolbox/commands/DeviceCommands.h"
#include "toolbox/commands/MessageCommands.h"
#include "toolbox/commands/OptionCommands.h"
#include "toolbox/commands/VersionCommands.h"
#include "toolbox/disk/PartitionCommands.h"
#include "toolbox/disk/WiperCommands.h"

namespace {

/* No pointer, selection or X command: orlith has no display. */
const NativeCommand cliCommands[] = {
    {"getGUIState", GetGUIStateCmd},
    {"setGUIState", SetGUIStateCmd},
    {"getDeviceList", GetDeviceListCmd},
    {"setDeviceState", SetDeviceStateCmd},
    {"about", AboutCmd},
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
    {"Cli_Json", CliJsonCmd},
    {"Cli_IsTerminal", CliIsTerminalCmd},
    {"Cli_Columns", CliColumnsCmd},
    {"Cli_CatchCancel", CliCatchCancelCmd},
    {"Cli_AwaitWorkers", CliAwaitWorkersCmd},
};

} // namespace

/*
 * Cli_Commands --
 *	The table of orlith's native commands.
 * Results:
 *	The commands in the order they are registered.
 */
std::span<const NativeCommand> Cli_Commands()
{
    return cliCommands;
}
