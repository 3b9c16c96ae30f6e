/*
 * SingleInstance.h --
 *
 *	One toolbox per user and X display, and a second start that brings
 *	the running one forward. The script (toolbox.tcl) calls three
 *	commands, which share the lock this process opened:
 *
 *	    SingleInstance_Claim     takes the lock (InstanceLock.h) for the
 *	                             display of the main window: 1 when this
 *	                             toolbox is the one, 0 when another one
 *	                             holds it; an error when no lock can be
 *	                             made (the toolbox then runs unguarded).
 *	    SingleInstance_Publish   once the main window is mapped: sets
 *	                             _NET_WM_PID (Tk 8.6 sets none) on the
 *	                             window that the window manager manages,
 *	                             Tk's wrapper, the parent of `winfo id .`,
 *	                             then writes the pid and that window into
 *	                             the lock file.
 *	    SingleInstance_Activate  in a second start: reads the record, and
 *	                             when the window it names carries the
 *	                             recorded pid as _NET_WM_PID and this
 *	                             program's WM_CLASS, asks the window
 *	                             manager to activate it (EWMH
 *	                             _NET_ACTIVE_WINDOW). Nothing goes to a
 *	                             window that fails the check.
 *
 *	The lock is owned by the interpreter's associated data and closed
 *	with it; the kernel drops it when the process ends in any case.
 */

#ifndef ORLITH_TOOLBOX_APP_SINGLEINSTANCE_H
#define ORLITH_TOOLBOX_APP_SINGLEINSTANCE_H

#include <tcl.h>

/* Creates the three commands in an interpreter that has a main window. */
void SingleInstance_RegisterCommands(Tcl_Interp *interp);

#endif
