/*
 * PortHost.cpp --
 *
 *	The tracer's connection to the simulated host (PortHost.h).
 */

#include "PortHost.h"

#include "host/HostCall.h"
#include "host/HostFrame.h"

#include <cerrno>
#include <cstring>

/*
 * PortHost::Exchange --
 *	Sends one access to the host and waits for its answer.
 * Results:
 *	True with regs holding the registers as the host answered. False
 *	with error set to a sentence naming the socket and the reason; the
 *	connection is then closed and every later exchange fails too.
 * Side effects:
 *	Connects at the first call; closes the connection on a failure.
 */
bool PortHost::Exchange(HostAccess form, HostRegisters &regs, std::string &error)
{
    if (failed_) {
        error = "the connection to the simulated host at " + path_ + " failed before";
        return false;
    }
    bool ok = false;
    if (!fd_.Valid()) {
        std::string reason;
        fd_ = HostSocket_Connect(path_, reason);
        if (!fd_.Valid()) {
            error = "unable to connect to the simulated host at " + path_ + ": " + reason;
            failed_ = true;
            return false;
        }
    }
    HostFrameBytes request = HostFrame_Encode(form, regs);
    HostFrameBytes answer;
    HostAccess answered;
    HostRegisters result;
    if (HostSocket_WriteAll(fd_.Get(), request) != SocketIo::Ok) {
        error =
            "lost the connection to the simulated host at " + path_ + ": " + std::strerror(errno);
    } else if (!ReadAnswer(answer.data(), error)) {
        /* error is set */
    } else if (!HostFrame_Decode(answer, answered, result) || answered != form) {
        error = "lost the connection to the simulated host at " + path_ + ": malformed answer";
    } else {
        regs = result;
        ok = true;
    }
    if (!ok) {
        fd_.Reset();
        failed_ = true;
    }
    return ok;
}

/*
 * PortHost::ReadAnswer --
 *	Reads one whole answer frame within HOSTCALL_ANSWER_TIMEOUT_MS of the
 *	start of the wait. A signal (the tracer forwards termination signals
 *	to the program meanwhile) only restarts the wait with the time left.
 * Results:
 *	True when HOSTFRAME_SIZE bytes were read into answer; false with
 *	error set.
 * Side effects:
 *	Reads from the socket.
 */
bool PortHost::ReadAnswer(uint8_t *answer, std::string &error)
{
    size_t got = 0;
    switch (HostSocket_ReadWithin(fd_.Get(), {answer, HOSTFRAME_SIZE}, HOSTCALL_ANSWER_TIMEOUT_MS,
                                  -1, nullptr, got)) {
    case SocketWait::Ok: return true;
    case SocketWait::Timeout:
        error = "no answer from the simulated host at " + path_ + " within " +
                std::to_string(HOSTCALL_ANSWER_TIMEOUT_MS / 1000) + " s";
        return false;
    case SocketWait::Closed:
        error = "lost the connection to the simulated host at " + path_ + ": " +
                (got == 0 ? std::string("the host closed it")
                          : "short answer (" + std::to_string(got) + " of " +
                                std::to_string(HOSTFRAME_SIZE) + " bytes)");
        return false;
    case SocketWait::Error: break;
    }
    error = "lost the connection to the simulated host at " + path_ + ": " + std::strerror(errno);
    return false;
}
