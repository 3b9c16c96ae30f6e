/*
 * XSelectionServer.h --
 *
 *	ServeXSelection: the toolbox answers the conversion requests of its
 *	own PRIMARY and CLIPBOARD itself instead of leaving them to Tk.
 *
 *	Tk sends a text of 4,000 bytes or more by INCR in a nested event
 *	loop that waits for the requestor, and reads up to 50,000 pairs of a
 *	MULTIPLE, converting the whole text again for each piece: any X
 *	client of the display could freeze the toolbox, or end it with a
 *	stack overflow. The server here answers each request at once and
 *	whole: the text in one property (its UTF-8 bytes, encoded once per
 *	text), at most MULTIPLE_MAX_CONVERSIONS pairs of a MULTIPLE, no INCR,
 *	no wait for the requestor, a requestor window that has gone skipped.
 *
 *	Ownership stays Tk's (`selection own`, SelectionClear, the lost
 *	commands): a request is taken only while the main window owns the
 *	selection in Tk's own record. Tk takes a selection at CurrentTime and
 *	keeps no time; ServeXSelection, called right after `selection own`,
 *	notes the server's time for it. Requests for other
 *	selections, or while another window of the toolbox (an entry, say)
 *	owns one, go to Tk as before.
 *
 *	One thread: the handler runs inside Tk's event handling and never
 *	re-enters it.
 */

#ifndef ORLITH_TOOLBOX_XSELECTIONSERVER_H
#define ORLITH_TOOLBOX_XSELECTIONSERVER_H

#include <cstddef>
#include <tcl.h>

/* The pairs of one MULTIPLE that are converted; the others are refused. */
inline constexpr size_t MULTIPLE_MAX_CONVERSIONS = 64;

/* The longest pair list read; a MULTIPLE with a longer one is refused
 * whole. */
inline constexpr size_t MULTIPLE_MAX_PAIRS = 65536;

int ServeXSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
