/*
 * StoredDisplay.h --
 *
 *	The X display of Tk's main window and the root window of its default
 *	screen, stored at start-up (Toolbox_RegisterCommands) for the X
 *	pointer commands.
 */

#ifndef ORLITH_TOOLBOX_STOREDDISPLAY_H
#define ORLITH_TOOLBOX_STOREDDISPLAY_H

#include <X11/Xlib.h>

/* Null and 0 until a program with a main window has registered the
 * commands. */
extern Display *storedDisplay;
extern Window storedRootWindow;

#endif
