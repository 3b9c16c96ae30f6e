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

#include "host/HostCallConstants.h"
#include "host/HostSocket.h"

#include <span>
#include <string>
#include <string_view>

class HostCallSocket {
public:
    explicit HostCallSocket(std::string path) : path_(std::move(path)) {}

    /*
     * Call --
     *	Sends one request and waits for its answer.
     * Results:
     *	None; regs holds the registers as the host answered.
     * Side effects:
     *	Connects at the first call. On a failed connect, a lost connection,
     *	a short or malformed answer, or no answer within
     *	HOSTCALL_ANSWER_TIMEOUT_MS: writes one line naming the socket and
     *	the reason, followed by an empty line, to standard error and ends
     *	the process with status 1. The interruption watch
     *	(HostCallSocket_WatchInterruption) is honoured while it waits.
     */
    void Call(HostAccess form, HostRegisters &regs);

private:
    [[noreturn]] void Fatal(std::string_view what, std::string_view reason) const;
    void ReadAnswer(std::span<uint8_t> answer);

    std::string path_;
    UniqueFd fd_;
};

/* The descriptor watched while an answer is awaited, and what to call
 * when it becomes readable (HostCall_WatchInterruption). */
void HostCallSocket_WatchInterruption(int fd, void (*interrupted)());

#endif
