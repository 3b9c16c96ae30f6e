/*
 * EmbedMain.h --
 *
 *	The embedding layer's start-up: environment, interpreter, builtin
 *	files, Tcl and Tk initialisation, the main script "toolbox.tcl" and
 *	the final script that runs the event loop.
 */

#ifndef ORLITH_EMBED_EMBEDMAIN_H
#define ORLITH_EMBED_EMBEDMAIN_H

#include <tcl.h>

/* The application's own initialisation, run after Tcl and Tk (defined by
 * the toolbox). It registers the native commands and runs the start-up
 * guards; it ends the process instead of failing. */
int ToolboxAppInit(Tcl_Interp *interp);

/* Creates the interpreter, runs EmbedInit and then the final script, which
 * does not return. Results: 0. */
int EmbedMain(int argc, char **argv);

/* Builtin files, library variables, Tcl and Tk, ToolboxAppInit and the main
 * script. Results: TCL_OK, or TCL_ERROR after Et_Bgerror reported the
 * start-up error. */
int EmbedInit(Tcl_Interp *interp);

#endif
