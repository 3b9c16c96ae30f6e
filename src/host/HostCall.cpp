/*
 * HostCall.cpp --
 *
 *	The guest side of host calls (HostCall.h): choice of the back end, the
 *	port access itself and the three access forms built on it.
 */

#include "host/HostCall.h"

#include "host/HostCallSocket.h"
#include "host/HostPort.h"

#include <cstdlib>
#include <memory>

namespace {

/* The process-wide back end, chosen once. */
struct HostCallState {
    HostBackend kind = HostBackend::None;
    HostCallHandler handler;                /* InProcess */
    std::unique_ptr<HostCallSocket> socket; /* Simulator */
};

/*
 * State --
 *	The process-wide back end, made at the first use.
 * Results:
 *	The one HostCallState.
 */
HostCallState &State()
{
    static HostCallState state;
    return state;
}

/*
 * PortCall --
 *	The real port access (HostPort.h).
 * Results:
 *	None; after an input regs holds the registers as the host left them.
 * Side effects:
 *	Traps to the hypervisor. Without one the access is not allowed to a
 *	user program and raises SIGSEGV (SIGBUS on FreeBSD), which is left to
 *	the caller's guard.
 */
void PortCall(HostAccess form, HostRegisters &regs)
{
    HostPort_Access(form, regs);
}

/*
 * Dispatch --
 *	Hands one call to the back end, choosing it first if need be.
 * Results:
 *	None; regs holds the answer.
 * Side effects:
 *	Those of the back end.
 */
void Dispatch(HostAccess form, HostRegisters &regs)
{
    HostCallState &state = State();
    if (state.kind == HostBackend::None) {
        HostCall_Init();
    }
    switch (state.kind) {
    case HostBackend::InProcess: state.handler(form, regs); break;
    case HostBackend::Simulator: state.socket->Call(form, regs); break;
    case HostBackend::Port:
    case HostBackend::None: PortCall(form, regs); break;
    }
}

} // namespace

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
void HostCall_Init()
{
    HostCallState &state = State();
    if (state.kind != HostBackend::None) {
        return;
    }
    const char *path = std::getenv(HOSTCALL_SOCKET_VARIABLE);
    if (path != nullptr && *path != '\0') {
        state.socket = std::make_unique<HostCallSocket>(path);
        state.kind = HostBackend::Simulator;
    } else {
        state.kind = HostBackend::Port;
    }
}

/*
 * HostCall_Backend --
 *	Tells which back end serves the calls.
 * Results:
 *	The back end, None before the first call or HostCall_Init.
 * Side effects:
 *	None.
 */
HostBackend HostCall_Backend()
{
    return State().kind;
}

/*
 * HostCall_SetBackend --
 *	Serves every following host call with handler, in this process. An
 *	empty handler is the same as HostCall_ResetBackend.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the back end; closes a simulator connection.
 */
void HostCall_SetBackend(HostCallHandler handler)
{
    if (!handler) {
        HostCall_ResetBackend();
        return;
    }
    HostCallState &state = State();
    state.socket.reset();
    state.handler = std::move(handler);
    state.kind = HostBackend::InProcess;
}

/*
 * HostCall_ResetBackend --
 *	Forgets the back end, so the next call or HostCall_Init chooses again
 *	from the environment.
 * Results:
 *	None.
 * Side effects:
 *	Closes a simulator connection; drops an in-process handler.
 */
void HostCall_ResetBackend()
{
    HostCallState &state = State();
    state.socket.reset();
    state.handler = nullptr;
    state.kind = HostBackend::None;
}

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
void HostCall_WatchInterruption(int fd, void (*interrupted)())
{
    HostCallSocket_WatchInterruption(fd, interrupted);
}

/*
 * HostCall_SetFatalReport --
 *	Sets what the simulator back end calls when its connection fails
 *	fatally: the message, as written to standard error without its
 *	empty line, goes to report, which may show it elsewhere; when report
 *	returns, the process ends as before. The toolbox sets one while it
 *	starts, to show the message in a dialog as well.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the process-wide report; null removes it.
 */
void HostCall_SetFatalReport(HostFatalReport report, void *clientData)
{
    HostCallSocket_SetFatalReport(report, clientData);
}

/*
 * HostCall_Write --
 *	Makes a host call in the write form: EAX = magic, EBX = ebx,
 *	ECX = command (bits 31-16 zero), DX = port, then a 16-bit output of
 *	AX to the port.
 * Results:
 *	None; nothing is read back.
 * Side effects:
 *	Whatever the command does on the host.
 */
void HostCall_Write(HostCommand command, uint32_t ebx)
{
    HostRegisters regs{HOSTCALL_MAGIC, ebx, HostCall_Ecx(command), HOSTCALL_PORT};
    Dispatch(HostAccess::Write, regs);
}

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
uint32_t HostCall_Read(HostCommand command, uint32_t ebx, uint32_t *ebxOut)
{
    HostRegisters regs{HOSTCALL_MAGIC, ebx, HostCall_Ecx(command), HOSTCALL_PORT};
    Dispatch(HostAccess::Read, regs);
    if (ebxOut != nullptr) {
        *ebxOut = regs.ebx;
    }
    return regs.eax;
}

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
bool HostCall_Block(HostRegisters &regs)
{
    regs.eax = HOSTCALL_MAGIC;
    regs.edx = (regs.edx & 0xFFFF0000u) | HOSTCALL_PORT;
    Dispatch(HostAccess::Block, regs);
    return regs.eax != HOSTCALL_FAILED;
}
