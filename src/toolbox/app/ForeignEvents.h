/*
 * ForeignEvents.h --
 *
 *	Keeps other clients of the display from pressing keys and buttons in
 *	the toolbox. Any client may send an event to any window with
 *	XSendEvent; the X server marks it as sent (Tk's %E is then 1), and
 *	Tk would handle it like one from the keyboard or the pointer: a
 *	Return sent to the shrink question would answer it "Yes". Key and
 *	button events so sent are dropped before Tk sees them, as xterm does
 *	by default. Events from the keyboard and the pointer, XTEST's
 *	included, and those that Tk's own `event generate` makes, are
 *	handled as before.
 */

#ifndef ORLITH_TOOLBOX_FOREIGNEVENTS_H
#define ORLITH_TOOLBOX_FOREIGNEVENTS_H

/* Drops every key and button event that another client sent. */
void ForeignEvents_IgnoreSent();

#endif
