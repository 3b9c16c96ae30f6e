/*
 * EventNotifier.h --
 *
 *	A notifier of our own for Tcl's event loop: each thread that runs an
 *	event loop waits in one ppoll on its file handlers' descriptors and a
 *	wake pipe, instead of Tcl's threaded Unix notifier, which hands every
 *	wait to a notifier thread of its own (two pipe writes, two selects of
 *	that thread and a condition variable on every timer).
 *
 *	Ownership: the state of a thread's notifier lives as long as the
 *	thread; Tcl creates and finalises it. Re-entrancy: a file handler may
 *	create or delete handlers, also its own. Only the alert
 *	(Tcl_ThreadAlert, Tcl_AsyncMark) may come from another thread.
 */

#ifndef ORLITH_EMBED_EVENTNOTIFIER_H
#define ORLITH_EMBED_EVENTNOTIFIER_H

/* Puts the notifier in place of Tcl's own; first of all Tcl calls. */
void EventNotifier_Install();

#endif
