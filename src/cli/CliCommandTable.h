/*
 * CliCommandTable.h --
 *
 *	The table of orlith's native commands: those of the toolbox that
 *	need no X (host options, devices, version, message channel,
 *	partitions, wiper), under the same names, and orlith's own
 *	(Cli_Json, Cli_IsTerminal, Cli_CatchCancel, Cli_AwaitWorkers).
 */

#ifndef ORLITH_CLI_CLICOMMANDTABLE_H
#define ORLITH_CLI_CLICOMMANDTABLE_H

#include <span>

#include "toolbox/scripting/NativeCommand.h"

/* The commands in the order they are registered. */
std::span<const NativeCommand> Cli_Commands();

#endif
