/*
 * XSelectionCommands.h --
 *
 *	GetXSelection reads the text of another program's X selection from
 *	its owner within a deadline, in exact UTF-8 (XSelectionServer.h
 *	serves the toolbox's own).
 *
 *	Tcl 8.6 holds a character above U+FFFF as a surrogate pair, which
 *	Tk's own UTF8_STRING conversion passes on as two three-byte halves;
 *	the command converts at this boundary so that four-byte UTF-8 from
 *	other X clients arrives whole. It also bounds what an owner can cost:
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

int GetXSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
