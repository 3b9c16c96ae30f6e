/*
 * StartupGuards.h --
 *
 *	The start-up guard of the programs (the toolbox and orlith): they run
 *	only inside a virtual machine whose host speaks host-call interface
 *	version 6; otherwise they end with status 1 and a message on standard
 *	error, which a program may also show its own way (the toolbox in a
 *	dialog when no terminal shows it, app/StartupFailure.h). The termination
 *	signals are in TerminationSignals.h, the helpers that set signal
 *	actions for both in SignalActions.h.
 */

#ifndef ORLITH_TOOLBOX_STARTUPGUARDS_H
#define ORLITH_TOOLBOX_STARTUPGUARDS_H

#include "host/HostCall.h"

/* Ends the process unless the host answers interface version 6; report,
 * when not null, is given the message as well. */
void CheckHostVersion(HostFatalReport report, void *clientData);

/* SIGSEGV and SIGBUS handler while the version is asked for. */
void NoVirtualMachine(int signal);

#endif
