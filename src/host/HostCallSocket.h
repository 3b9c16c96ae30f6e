/*
 * HostCallSocket.h --
 *
 *	The simulator back end of the host-call module (HostCall.h), internal
 *	to it: one connection to orlith-hostsim, made at the first call and
 *	kept, carrying one request frame and one answer frame per host call.
 *	Every failure of the connection is fatal.
 */

#ifndef ORLITH_HOST_HOSTCALLSOCKET_H
#define ORLITH_HOST_HOSTCALLSOCKET_H

#include "host/HostCall.h"
#include "host/HostCallConstants.h"
#include "host/HostSocket.h"

#include <span>
#include <string>
#include <string_view>

class HostCallSocket {
public:
    explicit HostCallSocket(std::string path) : path_(std::move(path)) {}

    /* Makes one host call: one request, one answer; every failure of the
     * connection ends the process. */
    void Call(HostAccess form, HostRegisters &regs);

private:
    /* Reports a failure of the connection and ends the process. */
    [[noreturn]] void Fatal(std::string_view what, std::string_view reason) const;
    /* Reads one answer frame, watching the interruption descriptor. */
    void ReadAnswer(std::span<uint8_t> answer);

    std::string path_;
    UniqueFd fd_;
};

/* The descriptor watched while an answer is awaited, and what to call
 * when it becomes readable (HostCall_WatchInterruption). */
void HostCallSocket_WatchInterruption(int fd, void (*interrupted)());

/* What Fatal calls with its message before it ends the process
 * (HostCall_SetFatalReport). */
void HostCallSocket_SetFatalReport(HostFatalReport report, void *clientData);

#endif
