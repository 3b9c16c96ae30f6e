/*
 * NativeCommandTable.h --
 *
 *	The table of the toolbox's native commands. Neither this header nor
 *	the table's own file includes Tk or Xlib, so that tests and fuzz
 *	harnesses register exactly the program's commands without a main
 *	window (NativeCommands.h registers them in a program that has one).
 */

#ifndef ORLITH_TOOLBOX_NATIVECOMMANDTABLE_H
#define ORLITH_TOOLBOX_NATIVECOMMANDTABLE_H

#include <span>

#include "toolbox/scripting/NativeCommand.h"

/* The native commands in the order they are registered. */
std::span<const NativeCommand> Toolbox_NativeCommands();

#endif
