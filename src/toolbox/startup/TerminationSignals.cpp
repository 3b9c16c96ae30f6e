/*
 * TerminationSignals.cpp --
 *
 *	The termination signals of the toolbox (TerminationSignals.h).
 */

#include "toolbox/startup/TerminationSignals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "host/HostCall.h"
#include "toolbox/startup/SignalActions.h"

namespace {

/* Termination signal list. */
const std::array<int, 6> terminationSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2};

/* Created once by CatchTerminationSignals, never deleted. */
Tcl_AsyncHandler interruptionHandler = nullptr;

/* The signal pipe: the handler writes to [1] (non-blocking, so a storm of
 * signals never blocks it); [0] is readable for good once a signal came.
 * Both ends close on exec, so started programs do not inherit them. */
int signalPipe[2] = {-1, -1};

/* Guards the one Tcl_AsyncMark against Tcl's finalisation: once the
 * program exits, the mark is no longer made. */
std::mutex markMutex;
bool exiting = false;

std::atomic_flag messageWritten = ATOMIC_FLAG_INIT;

/* The first signal's number, set by the handler (a lock-free atomic, which
 * a signal handler may write), and the program's divert of it. */
std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
TerminationDivert currentDivert = nullptr;

/* Writes "Interrupted by a signal." once, however the end comes about. */
void WriteMessageOnce()
{
    if (!messageWritten.test_and_set()) {
        std::fputs("Interrupted by a signal.\n\n", stderr);
        std::fflush(stderr);
    }
}

/*
 * WatchSignalPipe --
 *	The thread of ours: waits until the pipe holds a byte, then marks the
 *	interruption handler once and ends. It reads nothing, so the pipe
 *	stays readable for the host-call watch.
 * Results:
 *	None.
 * Side effects:
 *	Marks the interruption handler, unless Tcl has begun to finalise.
 */
void WatchSignalPipe()
{
    for (;;) {
        pollfd fd = {signalPipe[0], POLLIN, 0};
        int ready = poll(&fd, 1, -1);
        if (ready > 0 && (fd.revents & POLLIN) != 0) {
            break;
        }
        if (ready < 0 ? errno != EINTR : (fd.revents & (POLLERR | POLLNVAL)) != 0) {
            return;
        }
    }
    std::lock_guard<std::mutex> lock(markMutex);
    if (!exiting) {
        Tcl_AsyncMark(interruptionHandler);
    }
}

/* Exit handler: no mark after Tcl has begun to finalise. */
void StopMarking(ClientData)
{
    std::lock_guard<std::mutex> lock(markMutex);
    exiting = true;
}

/*
 * EndWait --
 *	Called by the simulated host's back end when a signal came while it
 *	waited for an answer: the message, and the end at once. Exit handlers
 *	are skipped: they would make host calls to the host that stalls.
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Writes the message and ends the process with status 1.
 */
void EndWait()
{
    WriteMessageOnce();
    std::fflush(nullptr);
    _exit(1);
}

/*
 * ExitKeepingStatus --
 *	Tcl's exit procedure once a signal ends the program. Tcl_Exit runs
 *	the exit handlers; Tk's destroys ".", whose <Destroy> binding runs
 *	the host clean-up and then `exit`, which would end the program with
 *	status 0. The first exit's status is kept: the nested exit ends the
 *	process with it at once (the clean-up has run by then).
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Finalises Tcl and ends the process.
 */
void ExitKeepingStatus(ClientData clientData)
{
    static int firstStatus = -1;
    if (firstStatus >= 0) {
        std::exit(firstStatus);
    }
    firstStatus = static_cast<int>(reinterpret_cast<intptr_t>(clientData));
    Tcl_Finalize();
    std::exit(firstStatus);
}

} // namespace

/*
 * MarkInterrupted --
 *	Writes one byte to the signal pipe and nothing else: write is safe in
 *	a signal handler, whatever thread the signal interrupted. errno is
 *	kept for the interrupted code.
 * Results:
 *	None.
 * Side effects:
 *	Makes the signal pipe readable.
 */
void MarkInterrupted(int signal)
{
    int saved = errno;
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
    char byte = 1;
    ssize_t ignored = write(signalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

/*
 * InterruptedBySignal --
 *	Run by Tcl at its next safe point after the mark. A divert set by
 *	the program may take the signal; otherwise the program ends.
 * Results:
 *	The code Tcl passed in, when the divert took the signal; otherwise it
 *	never returns in practice.
 * Side effects:
 *	Writes the message and ends the process with status 1 through
 *	Tcl_Exit, so that Tcl's exit handlers run first. Host calls of the
 *	clean-up are no longer cut short by the signal; their deadline still
 *	bounds them.
 */
int InterruptedBySignal(ClientData, Tcl_Interp *, int code)
{
    if (currentDivert != nullptr && currentDivert(firstSignal.load())) {
        return code;
    }
    HostCall_WatchInterruption(-1, nullptr);
    WriteMessageOnce();
    Tcl_SetExitProc(ExitKeepingStatus);
    Tcl_Exit(1);
    return code;
}

/*
 * CatchTerminationSignals --
 *	Creates the interruption handler, the signal pipe and the thread that
 *	watches it, then installs MarkInterrupted for the six signals.
 * Results:
 *	1, or 0 after a message on standard error.
 * Side effects:
 *	The saved previous actions are never put back.
 */
int CatchTerminationSignals()
{
    interruptionHandler = Tcl_AsyncCreate(InterruptedBySignal, nullptr);
    if (pipe2(signalPipe, O_CLOEXEC) != 0 ||
        fcntl(signalPipe[1], F_SETFL, fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "Unable to create the signal pipe: %s.\n\n", std::strerror(errno));
        return 0;
    }
    Tcl_CreateExitHandler(StopMarking, nullptr);
    std::thread(WatchSignalPipe).detach();
    HostCall_WatchInterruption(signalPipe[0], EndWait);
    std::array<struct sigaction, terminationSignals.size()> saved;
    return InstallSignalHandlers(terminationSignals, saved, MarkInterrupted);
}

/*
 * TerminationSignals_Divert --
 *	Sets the divert of the termination signals; nullptr clears it. A
 *	signal that came while none was set has ended the program already.
 * Results:
 *	None.
 */
void TerminationSignals_Divert(TerminationDivert divert)
{
    currentDivert = divert;
}

/*
 * TerminationSignals_First --
 *	The first termination signal that came.
 * Results:
 *	Its number, or 0.
 */
int TerminationSignals_First()
{
    return firstSignal.load();
}
