/*
 * SignalActions.cpp --
 *
 *	Setting and restoring the actions of a list of signals
 *	(SignalActions.h).
 */

#include "toolbox/startup/SignalActions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

/*
 * InstallSignalHandlers --
 *	Installs handler for each of signals, with all the listed signals
 *	masked while it runs; saved[i] receives the previous action of
 *	signals[i].
 * Results:
 *	1, or 0 after writing "Unable to modify the handler of the signal ..."
 *	to standard error.
 * Side effects:
 *	Changes the process's signal actions; after a failure the signals
 *	before the one that failed keep the new handler.
 */
int InstallSignalHandlers(std::span<const int> signals, std::span<struct sigaction> saved,
                          void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (int signal : signals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (size_t i = 0; i < signals.size(); i++) {
        if (sigaction(signals[i], &action, &saved[i]) != 0) {
            std::fprintf(stderr, "Unable to modify the handler of the signal %d: %s.\n\n",
                         signals[i], std::strerror(errno));
            return 0;
        }
    }
    return 1;
}

/*
 * RestoreSignalHandlers --
 *	Puts saved[i] back as the action of signals[i], for each signal.
 * Results:
 *	1, or 0 after writing "Unable to reset the handler of the signal ..."
 *	to standard error.
 * Side effects:
 *	Changes the process's signal actions.
 */
int RestoreSignalHandlers(std::span<const int> signals, std::span<const struct sigaction> saved)
{
    for (size_t i = 0; i < signals.size(); i++) {
        if (sigaction(signals[i], &saved[i], nullptr) != 0) {
            std::fprintf(stderr, "Unable to reset the handler of the signal %d: %s.\n\n",
                         signals[i], std::strerror(errno));
            return 0;
        }
    }
    return 1;
}
