/*
 * EmbedMain.h --
 *
 *	The embedding layer's start-up, for any program built on it: the
 *	environment, the interpreter, the builtin files, Tcl and Tk
 *	initialisation, the program's own initialisation procedure, the main
 *	script, and the final script that runs the event loop. Like Tk_MainEx,
 *	it is given the program's initialisation procedure; it is also given
 *	the program's builtin file table, so it knows no program by name.
 *	A program with a window builds its main script in under the name
 *	"toolbox.tcl" (EmbedProgram.mainScript); one without Tk uses
 *	EmbedTclMain (EmbedTcl.h).
 */

#ifndef ORLITH_EMBED_EMBEDMAIN_H
#define ORLITH_EMBED_EMBEDMAIN_H

#include <tcl.h>

#include "embed/EmbedTcl.h"

/* Creates the interpreter and runs the program; does not return in
 * practice. */
int EmbedMain(int argc, char **argv, const EmbedProgram &program);

/* The steps of EmbedMain between the interpreter and the event loop. */
int EmbedInit(Tcl_Interp *interp, const EmbedProgram &program);

#endif
