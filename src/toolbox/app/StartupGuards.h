/*
 * StartupGuards.h --
 *
 *	The start-up guard of the toolbox: it runs only inside a virtual
 *	machine whose host speaks host-call interface version 6; otherwise it
 *	ends with status 1 and a message on standard error. The termination
 *	signals are in TerminationSignals.h.
 */

#ifndef ORLITH_TOOLBOX_STARTUPGUARDS_H
#define ORLITH_TOOLBOX_STARTUPGUARDS_H

#include <csignal>
#include <span>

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

#endif
