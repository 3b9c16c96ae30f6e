/*
 * SelectionCommands.h --
 *
 *	The host clipboard: oltHasSelection, getSelection and setSelection
 *	(host calls 6 to 9), and the text conversion that the selection
 *	commands share.
 *
 *	Host text is UTF-8. The interpreter holds a character above U+FFFF
 *	as a surrogate pair, whose bytes are not UTF-8; getSelection and
 *	setSelection convert at the host boundary, so that such characters
 *	go both ways as four-byte UTF-8.
 *
 *	The stored selection length and the selection buffer are process-wide
 *	and unguarded: one thread, and the commands are not re-entrant.
 */

#ifndef ORLITH_TOOLBOX_SELECTIONCOMMANDS_H
#define ORLITH_TOOLBOX_SELECTIONCOMMANDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <tcl.h>

/* Room of the selection buffer: the longest host text plus its zero byte. */
inline constexpr size_t SELECTION_BUFFER_SIZE = 65440;

/* A Tcl string in an external encoding. */
std::string SelectionToExternal(const char *encodingName, std::string_view text);

/* Bytes of an external encoding as a new Tcl string. */
Tcl_Obj *SelectionFromExternal(const char *encodingName, std::string_view bytes);

int OltHasSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int GetSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
