/*
 * PortTrap.h --
 *
 *	orlith-porttrap's tracer: runs a program on its real port back end
 *	under ptrace and plays the hypervisor for it. Outside a virtual
 *	machine the program's host-call port access ("in eax,dx", bytes ED, or
 *	"out dx,ax", bytes 66 EF) is not allowed and the kernel stops it with
 *	SIGSEGV, si_code SI_KERNEL. The tracer takes each such fault whose
 *	instruction is one of the two with DX equal to HOSTCALL_PORT, hands the
 *	access and the four registers to orlith-hostsim as one frame
 *	(PortHost.h), writes the answered registers back for the input form
 *	(nothing for the output form), moves RIP past the instruction and
 *	resumes the thread without the signal. Every other signal and fault
 *	goes to the program as usual.
 *
 *	The port cannot tell the read form from the register-block form: both
 *	are the same "in". Every input access therefore travels as a read-form
 *	frame; the simulator answers the two forms alike, so nothing is lost.
 *
 *	Every thread of the program is followed (PTRACE_O_TRACECLONE), since
 *	any of them may make a host call. Processes the program starts (fork,
 *	then exec of another program, such as a web browser) are not traced:
 *	they are other programs and make no host calls; they run as they
 *	would in a guest. An exec by the program itself is followed.
 *
 *	The program does not know about the tracer: ORLITH_HOST_SOCKET is
 *	taken out of its environment, so its own port back end runs; the rest
 *	of the environment passes unchanged. The termination signals (HUP,
 *	INT, QUIT, TERM, USR1, USR2, ALRM) sent to the tracer are passed on
 *	to the program. When the tracer itself ends, the kernel kills the
 *	program (PTRACE_O_EXITKILL), so no program is left stopped.
 *
 *	With the clobber option the tracer plays a host that uses all the
 *	freedom the interface gives it: after every access it changes each
 *	register that the interface leaves undefined. After an "out" that is
 *	all of RAX, RBX, RCX and RDX (a host promises nothing about them);
 *	after an "in" it is the upper 32 bits of the four, since the answer
 *	frame defines all four 32-bit registers and none is left unanswered.
 *	A program whose compiler kept a value in one of those registers across
 *	the access then makes its next access with a wrong magic, command or
 *	port, which the tracer does not serve: the program dies of SIGSEGV.
 *
 *	x86-64 Linux only.
 */

#ifndef ORLITH_PORTTRAP_PORTTRAP_H
#define ORLITH_PORTTRAP_PORTTRAP_H

#include <string>
#include <vector>

struct PortTrapOptions {
    std::string socket;               /* the simulator's guest socket */
    std::vector<std::string> command; /* program and its arguments */
    bool upperGarbage = false;        /* fill the upper 32 bits after an "in" */
    bool clobber = false;             /* change every register left free (Clobber) */
};

/* Starts the program under the tracer and serves its port accesses until it
 * ends. */
int PortTrap_Run(const PortTrapOptions &options, std::string &error);

#endif
