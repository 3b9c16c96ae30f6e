/*
 * HostCallSocket.cpp --
 *
 *	The simulator back end of the host-call module (HostCallSocket.h).
 */

#include "host/HostCallSocket.h"

#include "host/HostFrame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

/*
 * HostCallSocket::Fatal --
 *	Reports a failure of the connection and ends the process.
 * Results:
 *	Never returns.
 * Side effects:
 *	Writes "<what> <socket>: <reason>.\n\n" to standard error, flushes the
 *	standard streams and exits with status 1. Exit handlers are skipped on
 *	purpose: they might make host calls over the very connection that just
 *	failed.
 */
void HostCallSocket::Fatal(std::string_view what, std::string_view reason) const {
    std::fprintf(stderr, "%.*s %s: %.*s.\n\n", static_cast<int>(what.size()), what.data(),
                 path_.c_str(), static_cast<int>(reason.size()), reason.data());
    std::fflush(nullptr);
    _exit(1);
}

/*
 * HostCallSocket::Call --
 *	Sends one request and waits for its answer.
 * Results:
 *	None; regs holds the registers as the host answered.
 * Side effects:
 *	Connects at the first call; every failure is fatal (see the header).
 */
void HostCallSocket::Call(HostAccess form, HostRegisters &regs) {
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
    size_t got = 0;
    switch (HostSocket_ReadAll(fd_.Get(), answer, &got)) {
    case SocketIo::Ok:
        break;
    case SocketIo::Eof:
        if (got == 0) {
            Fatal("Lost the connection to the simulated host at", "the host closed it");
        }
        Fatal("Lost the connection to the simulated host at",
              "short answer (" + std::to_string(got) + " of " + std::to_string(HOSTFRAME_SIZE) +
                  " bytes)");
    case SocketIo::Error:
        Fatal("Lost the connection to the simulated host at", std::strerror(errno));
    }

    HostAccess answered;
    HostRegisters result;
    if (!HostFrame_Decode(answer, answered, result) || answered != form) {
        Fatal("Lost the connection to the simulated host at", "malformed answer");
    }
    regs = result;
}
