/*
 * HostCallSocket.cpp --
 *
 *	The simulator back end of the host-call module (HostCallSocket.h).
 */

#include "host/HostCallSocket.h"

#include "host/HostCall.h"
#include "host/HostFrame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

/* The interruption watch, set and read on the interpreter's thread only. */
int watchedFd = -1;
void (*onInterrupted)() = nullptr;

/* The report of a fatal failure, likewise of the interpreter's thread. */
HostFatalReport fatalReport = nullptr;
void *fatalReportData = nullptr;

} // namespace

/*
 * HostCallSocket_WatchInterruption --
 *	Sets the descriptor that a wait for an answer watches besides the
 *	socket, and the procedure called when it becomes readable first; a
 *	null procedure ends the watch.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the earlier watch.
 */
void HostCallSocket_WatchInterruption(int fd, void (*interrupted)())
{
    onInterrupted = interrupted;
    watchedFd = interrupted != nullptr ? fd : -1;
}

/*
 * HostCallSocket_SetFatalReport --
 *	Sets what Fatal calls with its message before it ends the process.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the earlier report; null removes it.
 */
void HostCallSocket_SetFatalReport(HostFatalReport report, void *clientData)
{
    fatalReport = report;
    fatalReportData = report != nullptr ? clientData : nullptr;
}

/*
 * HostCallSocket::Fatal --
 *	Reports a failure of the connection and ends the process.
 * Results:
 *	Never returns.
 * Side effects:
 *	Writes "<what> <socket>: <reason>.\n\n" to standard error, flushes the
 *	standard streams, hands the line to the fatal report if one is set
 *	(which is removed first, so that a host call made while it runs ends
 *	the process at once) and exits with status 1. Exit handlers are
 *	skipped on purpose: they might make host calls over the very
 *	connection that just failed.
 */
void HostCallSocket::Fatal(std::string_view what, std::string_view reason) const
{
    std::string message = std::string(what) + " " + path_ + ": " + std::string(reason) + ".";
    std::fprintf(stderr, "%s\n\n", message.c_str());
    std::fflush(nullptr);
    if (fatalReport != nullptr) {
        HostFatalReport report = fatalReport;
        void *clientData = fatalReportData;
        HostCallSocket_SetFatalReport(nullptr, nullptr);
        report(clientData, message);
        std::fflush(nullptr);
    }
    _exit(1);
}

/*
 * HostCallSocket::Call --
 *	Sends one request and waits for its answer.
 * Results:
 *	None; regs holds the registers as the host answered.
 * Side effects:
 *	Connects at the first call. On a failed connect, a lost connection,
 *	a short or malformed answer, or no answer within
 *	HOSTCALL_ANSWER_TIMEOUT_MS: writes one line naming the socket and
 *	the reason, followed by an empty line, to standard error and ends
 *	the process with status 1 (Fatal). The interruption watch
 *	(HostCallSocket_WatchInterruption) is honoured while it waits.
 */
void HostCallSocket::Call(HostAccess form, HostRegisters &regs)
{
    if (!fd_.Valid()) {
        std::string error;
        fd_ = HostSocket_Connect(path_, error);
        if (!fd_.Valid()) {
            Fatal("Unable to connect to the simulated host at", error);
        }
    }

    HostFrameBytes request = HostFrame_Encode(form, regs);
    if (HostSocket_WriteAll(fd_.Get(), request) != SocketIo::Ok) {
        Fatal("Lost the connection to the simulated host at", std::strerror(errno));
    }

    HostFrameBytes answer;
    ReadAnswer(answer);

    HostAccess answered;
    HostRegisters result;
    if (!HostFrame_Decode(answer, answered, result) || answered != form) {
        Fatal("Lost the connection to the simulated host at", "malformed answer");
    }
    regs = result;
}

/*
 * HostCallSocket::ReadAnswer --
 *	Reads one answer frame, waiting at most HOSTCALL_ANSWER_TIMEOUT_MS
 *	for the whole of it and watching the interruption descriptor
 *	meanwhile (HostSocket_ReadWithin).
 * Results:
 *	None; answer is filled.
 * Side effects:
 *	Ends the process on a lost connection or a stalled host (Fatal), or
 *	through the interruption callback.
 */
void HostCallSocket::ReadAnswer(std::span<uint8_t> answer)
{
    size_t got = 0;
    switch (HostSocket_ReadWithin(fd_.Get(), answer, HOSTCALL_ANSWER_TIMEOUT_MS, watchedFd,
                                  onInterrupted, got)) {
    case SocketWait::Ok: return;
    case SocketWait::Timeout:
        Fatal("No answer from the simulated host at",
              "none within " + std::to_string(HOSTCALL_ANSWER_TIMEOUT_MS / 1000) + " s");
    case SocketWait::Closed:
        if (got == 0) {
            Fatal("Lost the connection to the simulated host at", "the host closed it");
        }
        Fatal("Lost the connection to the simulated host at",
              "short answer (" + std::to_string(got) + " of " + std::to_string(HOSTFRAME_SIZE) +
                  " bytes)");
    case SocketWait::Error:
        Fatal("Lost the connection to the simulated host at", std::strerror(errno));
    }
}
