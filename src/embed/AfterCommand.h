/*
 * AfterCommand.h --
 *
 *	The "after" command of an interpreter, in place of Tcl's own: the same
 *	subcommands, results, ids ("after#N", counted per thread from 0) and
 *	error messages as Tcl 8.6's, but a new event's id is formatted with
 *	snprintf. Tcl's command formats it with Tcl_ObjPrintf, which was a
 *	sixth of the instructions of the idle toolbox (callgrind), whose
 *	polls each schedule their next run with "after". "after ms" (the
 *	pause) is still Tcl's.
 *
 *	Ownership: the pending events live in the interpreter's association
 *	data and go with the interpreter. Re-entrancy: a script may create or
 *	cancel events, also while one runs.
 */

#ifndef ORLITH_EMBED_AFTERCOMMAND_H
#define ORLITH_EMBED_AFTERCOMMAND_H

#include <tcl.h>

/* Replaces interp's "after" command; before any script creates an event. */
void AfterCommand_Install(Tcl_Interp *interp);

#endif
