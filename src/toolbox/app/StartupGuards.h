/*
 * StartupGuards.h --
 *
 *	The start-up guard of the toolbox: it runs only inside a virtual
 *	machine whose host speaks host-call interface version 6; otherwise it
 *	ends with status 1 and a message on standard error, shown in a dialog
 *	as well when no terminal shows it (StartupFailure.h). The termination
 *	signals are in TerminationSignals.h, the helpers that set signal
 *	actions for both in SignalActions.h.
 */

#ifndef ORLITH_TOOLBOX_STARTUPGUARDS_H
#define ORLITH_TOOLBOX_STARTUPGUARDS_H

#include <tcl.h>

/* Ends the process unless the host answers interface version 6; interp is
 * the one whose Tk would show the message. */
void CheckHostVersion(Tcl_Interp *interp);

/* SIGSEGV and SIGBUS handler while the version is asked for. */
void NoVirtualMachine(int signal);

#endif
