/*
 * NativeCommands.h --
 *
 *	The toolbox's native script commands, registered by ToolboxAppInit,
 *	and the X display and root window they use.
 */

#ifndef ORLITH_TOOLBOX_NATIVECOMMANDS_H
#define ORLITH_TOOLBOX_NATIVECOMMANDS_H

#include <X11/Xlib.h>
#include <tcl.h>

#include "toolbox/commands/NativeCommandTable.h"

/* The display of Tk's main window and the root window of its default
 * screen, stored at start-up for the X pointer commands. */
extern Display *storedDisplay;
extern Window storedRootWindow;

/* Registers the native commands in their fixed order and stores the
 * display of Tk's main window; shared by the program and the test shell. */
void Toolbox_RegisterCommands(Tcl_Interp *interp);

#endif
