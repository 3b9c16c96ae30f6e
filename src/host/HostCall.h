/*
 * HostCall.h --
 *
 *	The guest side of host calls: one request to the hypervisor through
 *	its I/O port, in one of three access forms (HostCallConstants.h has the
 *	magic, the port and the command numbers).
 *
 *	Back ends, chosen once, at the first call or by HostCall_Init:
 *	- port: the real port access. Outside a virtual machine it raises
 *	  SIGSEGV (Linux) or SIGBUS (FreeBSD); the start-up guard of the
 *	  caller catches it, this module does not.
 *	- simulator: when the environment variable ORLITH_HOST_SOCKET names a
 *	  Unix socket (orlith-hostsim), each call is one request frame and one
 *	  answer frame over a connection made at the first call and kept
 *	  (HostFrame.h). A lost connection, or an answer that has not come
 *	  within HOSTCALL_ANSWER_TIMEOUT_MS, ends the process with status 1
 *	  and a one-line message on standard error. A real host call never
 *	  blocks; the deadline keeps a stalled simulator from hanging the
 *	  program for ever.
 *	- in process: a handler installed with HostCall_SetBackend, for unit
 *	  tests that run guest code against a HostModel without a socket.
 *
 *	Ownership and re-entrancy: the back end is one process-wide value. The
 *	functions are meant for one thread (the interpreter's) and are not
 *	re-entrant; an in-process handler must not make host calls itself.
 */

#ifndef ORLITH_HOST_HOSTCALL_H
#define ORLITH_HOST_HOSTCALL_H

#include "host/HostCallConstants.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

/* The environment variable that selects the simulator back end. */
inline constexpr const char *HOSTCALL_SOCKET_VARIABLE = "ORLITH_HOST_SOCKET";

/* How long the simulator back end waits for one answer. */
inline constexpr int HOSTCALL_ANSWER_TIMEOUT_MS = 10000;

/* Which back end serves the host calls. */
enum class HostBackend {
    None,      /* not chosen yet */
    Port,      /* the real I/O port */
    Simulator, /* orlith-hostsim over ORLITH_HOST_SOCKET */
    InProcess, /* a handler given to HostCall_SetBackend */
};

/*
 * The in-process back end: receives the registers exactly as the port would
 * (magic in EAX, port in DX) and leaves them as the host answers.
 */
using HostCallHandler = std::function<void(HostAccess form, HostRegisters &regs)>;

/* Chooses the back end from the environment, unless one is chosen already. */
void HostCall_Init();

/* Which back end serves the calls. */
HostBackend HostCall_Backend();

/* Serves every following host call with an in-process handler. */
void HostCall_SetBackend(HostCallHandler handler);

/* Forgets the back end, so that the next call chooses again. */
void HostCall_ResetBackend();

/* Has the simulator back end watch fd for an interruption while it waits. */
void HostCall_WatchInterruption(int fd, void (*interrupted)());

/* What the simulator back end calls with the message of a fatal failure,
 * after writing it to standard error and before it ends the process. */
using HostFatalReport = void (*)(void *clientData, std::string_view message);

/* Sets the report of fatal failures; a null one reports nothing more. */
void HostCall_SetFatalReport(HostFatalReport report, void *clientData);

/* ECX of a call: the command in bits 15-0, high (a sub-command, or 0xFFFF
 * for get version) in bits 31-16. */
constexpr uint32_t HostCall_Ecx(HostCommand command, uint16_t high = 0)
{
    return static_cast<uint32_t>(high) << 16 | static_cast<uint16_t>(command);
}

/* A host call in the write form, with the command's number in ECX. */
void HostCall_Write(HostCommand command, uint32_t ebx);

/* A host call in the read form, with the command's number in ECX. */
uint32_t HostCall_Read(HostCommand command, uint32_t ebx, uint32_t *ebxOut = nullptr);

/* A host call in the register-block form, with the registers the caller
 * filled. */
bool HostCall_Block(HostRegisters &regs);

/*
 * Installs an in-process back end for the life of the object and forgets it
 * afterwards, so a test cannot leak its handler into the next one.
 */
class ScopedHostBackend {
public:
    explicit ScopedHostBackend(HostCallHandler handler) { HostCall_SetBackend(std::move(handler)); }
    ~ScopedHostBackend() { HostCall_ResetBackend(); }
    ScopedHostBackend(const ScopedHostBackend &) = delete;
    ScopedHostBackend &operator=(const ScopedHostBackend &) = delete;
};

#endif
