/*
 * StartupGuards.h --
 *
 *	The start-up guard of the toolbox: it runs only inside a virtual
 *	machine whose host speaks host-call interface version 6; otherwise it
 *	ends with status 1 and a message on standard error. The termination
 *	signals are in TerminationSignals.h, the helpers that set signal
 *	actions for both in SignalActions.h.
 */

#ifndef ORLITH_TOOLBOX_STARTUPGUARDS_H
#define ORLITH_TOOLBOX_STARTUPGUARDS_H

/* Ends the process unless the host answers interface version 6. */
void CheckHostVersion();

/* SIGSEGV and SIGBUS handler while the version is asked for. */
void NoVirtualMachine(int signal);

#endif
