/*
 * HostCall.h --
 *
 *	The guest side of host calls: one request to the hypervisor through
 *	its I/O port, in one of three access forms (HostCallConstants.h has the
 *	magic, the port and the command numbers).
 *
 *	Back ends, chosen once, at the first call or by HostCall_Init:
 *	- port: the real port access. Outside a virtual machine it raises
 *	  SIGSEGV; the start-up guard of the caller catches it, this module
 *	  does not.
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

/*
 * HostCall_Init --
 *	Chooses the back end from the environment, unless one is chosen
 *	already: the simulator when ORLITH_HOST_SOCKET is set and not empty,
 *	else the port.
 * Results:
 *	None.
 * Side effects:
 *	Sets the process-wide back end. The simulator's connection is made by
 *	the first call, not here.
 */
void HostCall_Init();

/*
 * HostCall_Backend --
 *	Tells which back end serves the calls.
 * Results:
 *	The back end, None before the first call or HostCall_Init.
 * Side effects:
 *	None.
 */
HostBackend HostCall_Backend();

/*
 * HostCall_SetBackend --
 *	Serves every following host call with handler, in this process. An
 *	empty handler is the same as HostCall_ResetBackend.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the back end; closes a simulator connection.
 */
void HostCall_SetBackend(HostCallHandler handler);

/*
 * HostCall_ResetBackend --
 *	Forgets the back end, so the next call or HostCall_Init chooses again
 *	from the environment.
 * Results:
 *	None.
 * Side effects:
 *	Closes a simulator connection; drops an in-process handler.
 */
void HostCall_ResetBackend();

/*
 * HostCall_WatchInterruption --
 *	While the simulator back end waits for an answer, it also watches fd:
 *	once fd is readable and no answer is there, it calls interrupted,
 *	which is to end the process (if it returns, the wait goes on). The
 *	toolbox passes the descriptor that its termination signals make
 *	readable, so a signal ends a wait for a stalled host at once. fd -1
 *	stops the watch.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the process-wide watch.
 */
void HostCall_WatchInterruption(int fd, void (*interrupted)());

/*
 * HostCall_Write --
 *	Makes a host call in the write form: EAX = magic, EBX = ebx,
 *	ECX = command, DX = port, then a 16-bit output of AX to the port.
 * Results:
 *	None; nothing is read back.
 * Side effects:
 *	Whatever the command does on the host.
 */
void HostCall_Write(uint32_t command, uint32_t ebx);

/*
 * HostCall_Read --
 *	Makes a host call in the read form: registers loaded as for
 *	HostCall_Write, then a 32-bit input from the port into EAX.
 * Results:
 *	EAX as the host answered. When ebxOut is given, *ebxOut receives EBX
 *	as the host left it (get device piece answers in EBX).
 * Side effects:
 *	Whatever the command does on the host.
 */
uint32_t HostCall_Read(uint32_t command, uint32_t ebx, uint32_t *ebxOut = nullptr);

/*
 * HostCall_Block --
 *	Makes a host call in the register-block form: the caller fills the
 *	four registers; the call sets EAX to the magic and the low 16 bits of
 *	EDX to the port, keeping EDX's high 16 bits, makes the 32-bit input and
 *	stores all four registers back into regs.
 * Results:
 *	False when EAX came back as 0xFFFFFFFF (the call failed), else true.
 * Side effects:
 *	Overwrites regs; whatever the command does on the host.
 */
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
