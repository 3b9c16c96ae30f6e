/*
 * PortHost.h --
 *
 *	The tracer's side of the simulated host: one connection to
 *	orlith-hostsim, made at the first port access and kept, carrying the
 *	same frames as the program's own simulator back end (host/HostFrame.h):
 *	one request frame and one answer frame per access.
 *
 *	Unlike the program's back end it never ends the process: every failure
 *	(no connection, a lost one, a malformed or short answer, or none within
 *	HOSTCALL_ANSWER_TIMEOUT_MS) is returned with a reason, and the tracer
 *	decides what to do with the program it holds.
 *
 *	Ownership and re-entrancy: one object per tracer, used from its one
 *	thread. Signals that interrupt a wait restart it with the time that is
 *	left, so a storm of them neither shortens nor stretches the deadline.
 */

#ifndef ORLITH_PORTTRAP_PORTHOST_H
#define ORLITH_PORTTRAP_PORTHOST_H

#include "host/HostCallConstants.h"
#include "host/HostSocket.h"

#include <string>

class PortHost {
public:
    explicit PortHost(std::string path) : path_(std::move(path)) {}

    /* Sends one access to the host and waits for its answer. */
    bool Exchange(HostAccess form, HostRegisters &regs, std::string &error);

    const std::string &Path() const { return path_; }

private:
    bool ReadAnswer(uint8_t *answer, std::string &error);

    std::string path_;
    UniqueFd fd_;
    bool failed_ = false;
};

#endif
