/*
 * AfterCommand.h --
 *
 *	The "after" command of an interpreter, in place of Tcl's own: the same
 *	subcommands, results, ids ("after#N", counted per thread from 0) and
 *	error messages as Tcl 8.6's, but a new timer's id is formatted with
 *	snprintf instead of Tcl_ObjPrintf. The idle toolbox wakes only for
 *	its polls, each of which schedules its next run with "after", and the
 *	code of Tcl_ObjPrintf that each wake ran cold was a large part of
 *	what the wake cost. "after ms" (the pause) is still Tcl's.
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
