/*
 * BuiltinCommands.h --
 *
 *	The script side of the builtin file store: a `source` that evaluates
 *	builtin files only, and `Et_NewBuiltinFile`, which adds one.
 */

#ifndef ORLITH_EMBED_BUILTINCOMMANDS_H
#define ORLITH_EMBED_BUILTINCOMMANDS_H

#include <tcl.h>

/* Registers `source` (replacing Tcl's own) and `Et_NewBuiltinFile`. */
void BuiltinCommands_Register(Tcl_Interp *interp);

#endif
