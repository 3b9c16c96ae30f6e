/*
 * StartupGuards.h --
 *
 *	The start-up guards of the toolbox: it runs only inside a virtual
 *	machine whose host speaks host-call interface version 6, and the
 *	usual termination signals end it cleanly from within the event loop.
 *	Both end the process with status 1 and a message on standard error.
 */

#ifndef ORLITH_TOOLBOX_STARTUPGUARDS_H
#define ORLITH_TOOLBOX_STARTUPGUARDS_H

#include <csignal>
#include <span>
#include <tcl.h>

/* The maker's web site, whose support pages the messages point to. */
inline constexpr const char MAKER_SITE[] = "https://www.orlith.example";

/* Installs handler for each signal, with all the listed signals masked while
 * it runs, saving the previous actions. Results: 1, or 0 after writing
 * "Unable to modify the handler of the signal ..." (earlier signals keep
 * the new handler). */
int InstallSignalHandlers(std::span<const int> signals, std::span<struct sigaction> saved,
                          void (*handler)(int));

/* Puts the saved actions back. Results: 1, or 0 after writing "Unable to
 * reset the handler of the signal ...". */
int RestoreSignalHandlers(std::span<const int> signals, std::span<const struct sigaction> saved);

/* Returns only when the host answers interface version 6; otherwise ends
 * the process with status 1. */
void CheckHostVersion();

/* SIGSEGV handler while the version is asked for: the port access is not
 * allowed outside a virtual machine. Ends the process. */
void NoVirtualMachine(int signal);

/* Handler of the termination signals: only marks the interruption handler. */
void MarkInterrupted(int signal);

/* The interruption handler's procedure, run by Tcl at its next safe point:
 * ends the process through Tcl_Exit. */
int InterruptedBySignal(ClientData clientData, Tcl_Interp *interp, int code);

/* Creates the interruption handler and catches the termination signals.
 * Results: 1, or 0 after the failure message was written. */
int CatchTerminationSignals();

#endif
