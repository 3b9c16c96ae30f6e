/*
 * HostPort.h --
 *
 *	The port access of a host call: the four registers loaded, then
 *	"out dx,ax" for the write form or "in eax,dx" for the read and
 *	register-block forms. HostCall.cpp's port back end is built on it; it
 *	is inline so that a caller that makes accesses in a loop (the tracer's
 *	test guest) gets the very instruction and constraints the back end
 *	has, with the compiler's register allocation around them.
 *
 *	The hypervisor reads the registers of the trapping instruction and may
 *	write any of the four: it answers in them after an "in", and promises
 *	nothing about them after an "out". So all four are read-write operands
 *	of both forms. Were they inputs only of the "out", the compiler could
 *	keep a value in EAX, ECX or EDX across it (at -O2 it does, in a loop
 *	with unchanged magic, command and port), and a host that changes them
 *	would see the next access with a wrong magic, command or port. On
 *	x86-64 the operands are 32-bit: the compiler takes nothing from the
 *	upper halves of RAX-RDX, which the host may leave in any state.
 *
 *	Outside a virtual machine the access is not allowed to a user program:
 *	Linux raises SIGSEGV, FreeBSD SIGBUS. Without I/O ports (not x86) no
 *	hypervisor can answer either, and the access raises SIGSEGV the same.
 */

#ifndef ORLITH_HOST_HOSTPORT_H
#define ORLITH_HOST_HOSTPORT_H

#include "host/HostCallConstants.h"

#include <csignal>

/*
 * HostPort_Access --
 *	Makes one port access of the given form with regs in EAX-EDX.
 * Results:
 *	None. After an input (Read, Block) regs holds the four registers as
 *	the host left them; after an output (Write) regs is unchanged.
 * Side effects:
 *	Traps to the hypervisor; outside one, the fault signal.
 */
inline void HostPort_Access(HostAccess form, HostRegisters &regs)
{
#if defined(__x86_64__) || defined(__i386__)
    if (form == HostAccess::Write) {
        HostRegisters scratch = regs; /* what the host leaves is of no use */
        __asm__ __volatile__("outw %%ax, %%dx"
                             : "+a"(scratch.eax), "+b"(scratch.ebx), "+c"(scratch.ecx),
                               "+d"(scratch.edx)
                             :
                             : "memory");
    } else {
        __asm__ __volatile__("inl %%dx, %%eax"
                             : "+a"(regs.eax), "+b"(regs.ebx), "+c"(regs.ecx), "+d"(regs.edx)
                             :
                             : "memory");
    }
#else
    (void)form;
    (void)regs;
    std::raise(SIGSEGV);
#endif
}

#endif
