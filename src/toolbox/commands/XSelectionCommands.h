/*
 * XSelectionCommands.h --
 *
 *	The guest's X selections in exact UTF-8: ServeXSelection serves the
 *	target UTF8_STRING of a selection owned by "." with the UTF-8 bytes of
 *	a global variable; GetXSelection reads the text of a selection from
 *	its owner within a deadline.
 *
 *	Tcl 8.6 holds a character above U+FFFF as a surrogate pair, which
 *	Tk's own UTF8_STRING conversion passes on as two three-byte halves;
 *	both commands convert at this boundary so that other X clients see
 *	four-byte UTF-8. GetXSelection also bounds what an owner can cost:
 *	Tk's `selection get` waits 5 s per request for an owner that does not
 *	answer, and for ever for one that keeps sending.
 *
 *	One thread. GetXSelection runs a nested event loop while it waits and
 *	refuses a call from inside that loop.
 */

#ifndef ORLITH_TOOLBOX_XSELECTIONCOMMANDS_H
#define ORLITH_TOOLBOX_XSELECTIONCOMMANDS_H

#include <cstddef>
#include <tcl.h>

/* The longest text GetXSelection takes from an owner, in bytes. */
inline constexpr size_t X_SELECTION_MAX_BYTES = 1u << 20;

int ServeXSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int GetXSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
