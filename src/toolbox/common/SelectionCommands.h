/*
 * SelectionCommands.h --
 *
 *	The host clipboard: oltHasSelection, getSelection and setSelection
 *	(host calls 6 to 9).
 *
 *	The stored selection length and the selection buffer are process-wide
 *	and unguarded: one thread, and the commands are not re-entrant.
 */

#ifndef ORLITH_TOOLBOX_SELECTIONCOMMANDS_H
#define ORLITH_TOOLBOX_SELECTIONCOMMANDS_H

#include <cstddef>
#include <tcl.h>

/* Room of the selection buffer: the longest host text plus its zero byte. */
inline constexpr size_t SELECTION_BUFFER_SIZE = 65440;

int OltHasSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int GetSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
