/*
 * NativeCommands.h --
 *
 *	Registration of the toolbox's native script commands, by the
 *	program's and the test shell's initialisation procedures.
 */

#ifndef ORLITH_TOOLBOX_NATIVECOMMANDS_H
#define ORLITH_TOOLBOX_NATIVECOMMANDS_H

#include <tcl.h>

/* Registers the native commands and stores the display of Tk's main window. */
void Toolbox_RegisterCommands(Tcl_Interp *interp);

#endif
