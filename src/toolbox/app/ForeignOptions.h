/*
 * ForeignOptions.h --
 *
 *	What the toolbox takes from the user's X resources: colours and fonts,
 *	nothing else. Tk would fill its option database from the
 *	RESOURCE_MANAGER property of the root window (which any client of the
 *	display may set) or from $HOME/.Xdefaults, and every widget, the main
 *	window and Tk's own dialogs included, takes from there whatever option
 *	it is not given: a variable name, a value, a text, a bitmap file, a
 *	cursor file, a window to embed itself in. The toolbox often runs as
 *	root on the user's display, so all of that is outside input.
 *
 *	Tk's own read of the resources is answered with an empty database (a
 *	link-time wrap of XGetWindowProperty, see ForeignOptions.cpp), and
 *	once Tk has started, before any widget exists, the entries whose
 *	option is a colour or the font, and whose value is a valid colour or
 *	font, are added to the option database at Tk's user priority.
 */

#ifndef ORLITH_TOOLBOX_FOREIGNOPTIONS_H
#define ORLITH_TOOLBOX_FOREIGNOPTIONS_H

#include <tcl.h>

/* Adds the user's colour and font resources to the option database. */
int ForeignOptions_Load(Tcl_Interp *interp);

/* Fixes libXcursor's theme and search path when running as root. */
void ForeignOptions_FixCursorTheme();

#endif
