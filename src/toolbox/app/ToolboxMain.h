/*
 * ToolboxMain.h --
 *
 *	The start of a program built from the toolbox: the toolbox itself
 *	and the test shell, which differ only in their initialisation
 *	procedure and their builtin file table.
 */

#ifndef ORLITH_TOOLBOX_APP_TOOLBOXMAIN_H
#define ORLITH_TOOLBOX_APP_TOOLBOXMAIN_H

#include <tcl.h>

/* Refuses to start without an X display, then runs the program on the
 * embedding layer with appInit and the builtin table linked into the
 * executable; does not return. */
int Toolbox_Main(int argc, char **argv, Tcl_AppInitProc *appInit);

#endif
