/*
 * HostCall.cpp --
 *
 *	The guest side of host calls (HostCall.h): choice of the back end, the
 *	port access itself and the three access forms built on it.
 */

#include "host/HostCall.h"

#include "host/HostCallSocket.h"

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

/* The process-wide back end, chosen once. */
struct HostCallState {
    HostBackend kind = HostBackend::None;
    HostCallHandler handler;                /* InProcess */
    std::unique_ptr<HostCallSocket> socket; /* Simulator */
};

HostCallState &State()
{
    static HostCallState state;
    return state;
}

/*
 * PortCall --
 *	The real port access: all four registers loaded, then "out" of AX for
 *	the write form or "in" of EAX for the other two. The hypervisor reads
 *	and writes the registers of the faulting instruction, so every register
 *	is both input and output of the "in".
 * Results:
 *	None; regs holds the registers after the access.
 * Side effects:
 *	Traps to the hypervisor. Without one the access is not allowed to a
 *	user program and raises SIGSEGV, which is left to the caller's guard.
 */
void PortCall(HostAccess form, HostRegisters &regs)
{
#if defined(__x86_64__) || defined(__i386__)
    if (form == HostAccess::Write) {
        __asm__ __volatile__("outw %%ax, %%dx"
                             :
                             : "a"(regs.eax), "b"(regs.ebx), "c"(regs.ecx), "d"(regs.edx)
                             : "memory");
    } else {
        __asm__ __volatile__("inl %%dx, %%eax"
                             : "+a"(regs.eax), "+b"(regs.ebx), "+c"(regs.ecx), "+d"(regs.edx)
                             :
                             : "memory");
    }
#else
    /* No I/O ports here, so no hypervisor can answer: fail the way an x86
     * machine without one does. */
    (void)form;
    (void)regs;
    std::raise(SIGSEGV);
#endif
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
 *	Chooses the back end from the environment unless one is chosen.
 * Results:
 *	None.
 * Side effects:
 *	Sets the process-wide back end.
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
 *	The back end.
 * Side effects:
 *	None.
 */
HostBackend HostCall_Backend()
{
    return State().kind;
}

/*
 * HostCall_SetBackend --
 *	Serves the following calls with an in-process handler.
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
 *	Forgets the back end.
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
 *	Sets the descriptor that the simulator back end watches while it
 *	waits.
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
 * HostCall_Write --
 *	A host call in the write form.
 * Results:
 *	None.
 * Side effects:
 *	Whatever the command does on the host.
 */
void HostCall_Write(uint32_t command, uint32_t ebx)
{
    HostRegisters regs{HOSTCALL_MAGIC, ebx, command, HOSTCALL_PORT};
    Dispatch(HostAccess::Write, regs);
}

/*
 * HostCall_Read --
 *	A host call in the read form.
 * Results:
 *	EAX as answered; EBX into *ebxOut when given.
 * Side effects:
 *	Whatever the command does on the host.
 */
uint32_t HostCall_Read(uint32_t command, uint32_t ebx, uint32_t *ebxOut)
{
    HostRegisters regs{HOSTCALL_MAGIC, ebx, command, HOSTCALL_PORT};
    Dispatch(HostAccess::Read, regs);
    if (ebxOut != nullptr) {
        *ebxOut = regs.ebx;
    }
    return regs.eax;
}

/*
 * HostCall_Block --
 *	A host call in the register-block form.
 * Results:
 *	False when EAX came back as 0xFFFFFFFF.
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
