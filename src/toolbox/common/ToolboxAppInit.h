/*
 * ToolboxAppInit.h --
 *
 *	The toolbox's own initialisation, run by EmbedInit after Tcl and Tk:
 *	the native script commands, the stored X display and root window, and
 *	the start-up guards.
 */

#ifndef ORLITH_TOOLBOX_TOOLBOXAPPINIT_H
#define ORLITH_TOOLBOX_TOOLBOXAPPINIT_H

#include <X11/Xlib.h>
#include <tcl.h>

/* The display of Tk's main window and the root window of its default
 * screen, stored at start-up for the X pointer commands. */
extern Display *storedDisplay;
extern Window storedRootWindow;

/* Registers the native commands in their fixed order and stores the
 * display; shared by the program and the test shell. */
void Toolbox_RegisterCommands(Tcl_Interp *interp);

#endif
