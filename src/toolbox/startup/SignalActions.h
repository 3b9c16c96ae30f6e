/*
 * SignalActions.h --
 *
 *	Installing one handler for a list of signals, and putting their
 *	previous actions back: used by the host version check and by the
 *	termination signals.
 */

#ifndef ORLITH_TOOLBOX_SIGNALACTIONS_H
#define ORLITH_TOOLBOX_SIGNALACTIONS_H

#include <csignal>
#include <span>

/* Installs handler for each of signals, saving the previous actions. */
int InstallSignalHandlers(std::span<const int> signals, std::span<struct sigaction> saved,
                          void (*handler)(int));

/* Puts the saved actions of signals back. */
int RestoreSignalHandlers(std::span<const int> signals, std::span<const struct sigaction> saved);

#endif
