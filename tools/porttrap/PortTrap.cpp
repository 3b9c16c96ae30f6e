/*
 * PortTrap.cpp --
 *
 *	The tracer of orlith-porttrap (PortTrap.h): starting the program,
 *	the wait loop over all its threads, and the emulation of one port
 *	access.
 */

#include "PortTrap.h"

#include "PortHost.h"
#include "host/HostCall.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/* The signals passed on to the program. */
constexpr std::array<int, 7> forwardedSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                                 SIGUSR1, SIGUSR2, SIGALRM};

/* The program's pid once it is traced, for the signal handler; 0 before. */
volatile sig_atomic_t programPid = 0;

/* The two instructions of the port back end. */
constexpr uint8_t IN_OPCODE = 0xED;                         /* in eax,dx */
constexpr std::array<uint8_t, 2> OUT_OPCODE = {0x66, 0xEF}; /* out dx,ax */

/*
 * ForwardSignal --
 *	The handler of the forwarded signals: passes sig on to the program.
 * Results:
 *	None.
 * Side effects:
 *	Signals the program once it is traced; errno is kept.
 */
void ForwardSignal(int sig)
{
    int saved = errno;
    if (programPid > 0) {
        kill(programPid, sig);
    }
    errno = saved;
}

/*
 * ForwardedSet --
 *	Gathers the forwarded signals.
 * Results:
 *	The set.
 */
sigset_t ForwardedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : forwardedSignals) {
        sigaddset(&set, sig);
    }
    return set;
}

/*
 * StartProgram --
 *	Forks the program, stopped before its exec, and seizes it. The
 *	forwarded signals stay blocked in the tracer until the handler has a
 *	pid to pass them to; one that came meanwhile is passed on then.
 * Results:
 *	The pid, or -1 with error set (nothing is left running then).
 * Side effects:
 *	Forks; installs the forwarding handlers.
 */
pid_t StartProgram(const PortTrapOptions &options, std::string &error)
{
    std::vector<char *> argv;
    for (const std::string &word : options.command) {
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);

    sigset_t forwarded = ForwardedSet();
    sigset_t saved;
    sigprocmask(SIG_BLOCK, &forwarded, &saved);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the program: ") + std::strerror(errno);
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        return -1;
    }
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        unsetenv(HOSTCALL_SOCKET_VARIABLE);
        raise(SIGSTOP); /* until the tracer has seized us */
        execvp(argv[0], argv.data());
        int failure = errno;
        std::fprintf(stderr, "orlith-porttrap: cannot run %s: %s\n", argv[0],
                     std::strerror(failure));
        _exit(failure == ENOENT ? 127 : 126);
    }

    int status;
    while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    long seized = -1;
    if (WIFSTOPPED(status)) {
        seized = ptrace(PTRACE_SEIZE, pid, nullptr,
                        PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    }
    if (seized < 0) {
        error = std::string("cannot trace the program: ") +
                (WIFSTOPPED(status) ? std::strerror(errno) : "it ended before its start");
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        return -1;
    }

    programPid = pid;
    struct sigaction action = {};
    action.sa_handler = ForwardSignal;
    action.sa_flags = SA_RESTART;
    sigfillset(&action.sa_mask);
    for (int sig : forwardedSignals) {
        sigaction(sig, &action, nullptr);
    }
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    kill(pid, SIGCONT);
    return pid;
}

/*
 * ReadOpcode --
 *	Reads up to two bytes of the instruction at rip.
 * Results:
 *	The number of bytes read (0, 1 at the end of a mapping, or 2).
 */
size_t ReadOpcode(pid_t tid, uint64_t rip, std::array<uint8_t, 2> &bytes)
{
    iovec local = {bytes.data(), bytes.size()};
    iovec remote = {reinterpret_cast<void *>(rip), bytes.size()};
    ssize_t n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
    if (n < 0) {
        local.iov_len = 1;
        remote.iov_len = 1;
        n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
    }
    return n < 0 ? 0 : static_cast<size_t>(n);
}

/*
 * Pattern --
 *	A 64-bit pattern that changes from call to call, for register which
 *	(0 to 3): its low 16 bits and its upper 32 bits are never all zero.
 * Results:
 *	The pattern.
 * Side effects:
 *	Moves the pattern on for the next call.
 */
uint64_t Pattern(unsigned which)
{
    static uint64_t round = 0;
    round++;
    uint64_t mixed = (round * 0x9E3779B97F4A7C15u) ^ (0xDEADBEEFCAFEF00Du + which * 0x1F1F1F1Fu);
    return mixed | 0x8000000100010000u | 1u;
}

/*
 * Upper --
 *	What goes into the upper 32 bits of a register after an "in": zero,
 *	as a 32-bit register write leaves it, or, to show that the program
 *	ignores them, a pattern that changes from call to call.
 * Results:
 *	The upper bits of register which (0 to 3).
 * Side effects:
 *	With garbage, moves the pattern on for the next call.
 */
uint64_t Upper(bool garbage, unsigned which)
{
    return garbage ? Pattern(which) & 0xFFFFFFFF00000000u : 0;
}

/*
 * Clobber --
 *	What a register holds after an "out" under the clobber option: its
 *	value with bits flipped in both halves, low 16 bits included, so that
 *	no magic, command or port survives the access.
 * Results:
 *	The new value of register which (0 to 3).
 * Side effects:
 *	Moves the pattern on for the next call.
 */
uint64_t Clobber(uint64_t value, unsigned which)
{
    return value ^ Pattern(which);
}

enum class Access { NotOurs, Served, HostFailed };

/*
 * ServeAccess --
 *	Looks at a SIGSEGV of a thread and, when it is a host-call access to
 *	our port, serves it through the host.
 * Results:
 *	NotOurs: the fault is the program's own and is to be delivered.
 *	Served: the registers and RIP are set, resume without the signal.
 *	HostFailed: the host failed; error says how.
 * Side effects:
 *	One exchange with the host; changes the thread's registers.
 */
Access ServeAccess(pid_t tid, PortHost &host, const PortTrapOptions &options, std::string &error)
{
    siginfo_t info;
    if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) < 0 || info.si_code != SI_KERNEL) {
        return Access::NotOurs;
    }
    user_regs_struct regs;
    if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) < 0 || (regs.rdx & 0xFFFFu) != HOSTCALL_PORT) {
        return Access::NotOurs;
    }
    std::array<uint8_t, 2> bytes{};
    size_t got = ReadOpcode(tid, regs.rip, bytes);
    HostAccess form;
    unsigned length;
    if (got >= 1 && bytes[0] == IN_OPCODE) {
        form = HostAccess::Read;
        length = 1;
    } else if (got == 2 && bytes == OUT_OPCODE) {
        form = HostAccess::Write;
        length = 2;
    } else {
        return Access::NotOurs;
    }

    HostRegisters call{static_cast<uint32_t>(regs.rax), static_cast<uint32_t>(regs.rbx),
                       static_cast<uint32_t>(regs.rcx), static_cast<uint32_t>(regs.rdx)};
    if (!host.Exchange(form, call, error)) {
        return Access::HostFailed;
    }
    bool garbage = options.upperGarbage || options.clobber;
    if (form == HostAccess::Read) {
        regs.rax = Upper(garbage, 0) | call.eax;
        regs.rbx = Upper(garbage, 1) | call.ebx;
        regs.rcx = Upper(garbage, 2) | call.ecx;
        regs.rdx = Upper(garbage, 3) | call.edx;
    } else if (options.clobber) {
        regs.rax = Clobber(regs.rax, 0);
        regs.rbx = Clobber(regs.rbx, 1);
        regs.rcx = Clobber(regs.rcx, 2);
        regs.rdx = Clobber(regs.rdx, 3);
    }
    regs.rip += length;
    /* A failure here means the thread is gone (killed meanwhile). */
    ptrace(PTRACE_SETREGS, tid, nullptr, &regs);
    return Access::Served;
}

/*
 * IsStopSignal --
 *	Tells the stop signals: a PTRACE_EVENT_STOP with one of them is a
 *	group-stop.
 * Results:
 *	True for SIGSTOP, SIGTSTP, SIGTTIN and SIGTTOU.
 */
bool IsStopSignal(int sig)
{
    return sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

/*
 * KillProgram --
 *	Kills the program and waits until its leader is gone.
 * Results:
 *	None.
 * Side effects:
 *	Reaps the program's threads.
 */
void KillProgram(pid_t leader)
{
    kill(leader, SIGKILL);
    int status;
    for (;;) {
        pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0 && errno == EINTR) {
            continue;
        }
        if (tid < 0 || (tid == leader && (WIFEXITED(status) || WIFSIGNALED(status)))) {
            programPid = 0;
            return;
        }
    }
}

} // namespace

/*
 * PortTrap_Run --
 *	Starts the program under the tracer and serves its port accesses
 *	until it ends.
 * Results:
 *	The program's wait status (as waitpid gives it) when it ended by
 *	itself. -1 when the tracer could not go on (no such program, no
 *	permission to trace, the host failed or stalled); error then holds
 *	the reason and the program has been killed.
 * Side effects:
 *	Forks and traces the program; connects to the simulator at the first
 *	port access; installs handlers for the termination signals.
 */
int PortTrap_Run(const PortTrapOptions &options, std::string &error)
{
    pid_t leader = StartProgram(options, error);
    if (leader < 0) {
        return -1;
    }
    PortHost host(options.socket);
    for (;;) {
        int status;
        pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = std::string("lost the program: ") + std::strerror(errno);
            return -1;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == leader) {
                programPid = 0; /* its pid may be taken by another process now */
                return status;
            }
            continue;
        }
        if (!WIFSTOPPED(status)) {
            continue;
        }
        int sig = WSTOPSIG(status);
        int event = status >> 16;
        if (event == PTRACE_EVENT_STOP) {
            /* A group-stop is kept until SIGCONT; a new thread's first
             * stop (SIGTRAP) is simply resumed. */
            ptrace(IsStopSignal(sig) ? PTRACE_LISTEN : PTRACE_CONT, tid, nullptr, 0);
            continue;
        }
        if (event != 0) {
            /* PTRACE_EVENT_CLONE or PTRACE_EVENT_EXEC: nothing to do. */
            ptrace(PTRACE_CONT, tid, nullptr, 0);
            continue;
        }
        int deliver = sig;
        if (sig == SIGSEGV) {
            switch (ServeAccess(tid, host, options, error)) {
            case Access::NotOurs: break;
            case Access::Served: deliver = 0; break;
            case Access::HostFailed: KillProgram(leader); return -1;
            }
        }
        ptrace(PTRACE_CONT, tid, nullptr, deliver);
    }
}
