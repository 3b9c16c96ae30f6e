/*
 * TerminationSignals.h --
 *
 *	The usual termination signals (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
 *	SIGUSR1, SIGUSR2) end the toolbox with "Interrupted by a signal." and
 *	status 1, from ordinary interpreter context: between two commands or
 *	in the event loop, so a running native command finishes first.
 *
 *	How a signal gets there safely: Tcl is built with threads here, and
 *	Tcl_AsyncMark takes a mutex and wakes the notifier, so it must not run
 *	inside a signal handler, which may interrupt any thread while that
 *	very mutex is held. The handler (MarkInterrupted) only writes one byte
 *	to a pipe, which is safe in any thread at any moment; a thread of ours
 *	waits on the pipe and makes the one Tcl_AsyncMark. The pipe stays
 *	readable once a signal came, and the simulated host's back end watches
 *	it (HostCall_WatchInterruption), so a signal also ends a wait for a
 *	host that stalls, at once.
 *
 *	Until CatchTerminationSignals has run, the signals keep their default
 *	actions.
 *
 *	A program may take the first signal itself instead
 *	(TerminationSignals_Divert): orlith does while it prepares
 *	partitions, so that a Ctrl-C cancels the preparation and gives the
 *	space back before it ends. Only the first signal is marked; later
 *	ones find the pipe readable already and change nothing.
 */

#ifndef ORLITH_TOOLBOX_TERMINATIONSIGNALS_H
#define ORLITH_TOOLBOX_TERMINATIONSIGNALS_H

#include <tcl.h>

/* Handler of the termination signals. */
void MarkInterrupted(int signal);

/* The interruption handler's procedure, run by Tcl at its next safe point. */
int InterruptedBySignal(ClientData clientData, Tcl_Interp *interp, int code);

/* Catches the termination signals. */
int CatchTerminationSignals();

/* What takes a termination signal instead of the end of the program: it
 * is given the signal's number, in ordinary interpreter context, and
 * answers true when it has taken it. */
using TerminationDivert = bool (*)(int signal);

/* Sets (or, with nullptr, clears) the divert of the termination signals. */
void TerminationSignals_Divert(TerminationDivert divert);

/* The number of the first termination signal that came, 0 while none has. */
int TerminationSignals_First();

#endif
