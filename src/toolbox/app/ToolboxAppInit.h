/*
 * ToolboxAppInit.h --
 *
 *	The toolbox's own initialisation procedure, handed to the embedding
 *	layer's start-up.
 */

#ifndef ORLITH_TOOLBOX_APP_TOOLBOXAPPINIT_H
#define ORLITH_TOOLBOX_APP_TOOLBOXAPPINIT_H

#include <tcl.h>

/* Registers the native commands and runs the start-up guards. */
int ToolboxAppInit(Tcl_Interp *interp);

#endif
