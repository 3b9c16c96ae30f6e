/*
 * bus_fault_tracer.cpp --
 *
 *	bus-fault-tracer PROGRAM [ARG...]
 *
 *	Runs PROGRAM under ptrace and hands it its general protection faults
 *	the way FreeBSD does: as SIGBUS with si_code BUS_OBJERR, where Linux
 *	sends SIGSEGV with si_code SI_KERNEL. A port access without I/O
 *	privilege is such a fault, so the toolbox's start-up guard meets here
 *	the signal it gets on a FreeBSD machine that is not a virtual machine.
 *
 *	At each signal-delivery stop of SIGSEGV with SI_KERNEL the tracer
 *	rewrites the pending siginfo (PTRACE_SETSIGINFO: si_signo SIGBUS,
 *	si_code BUS_OBJERR) and resumes the thread with SIGBUS. The kernel
 *	keeps a siginfo set so when its si_signo is the signal the tracer
 *	resumes with, so the program's handler sees SIGBUS and BUS_OBJERR.
 *	Every other signal passes unchanged; every thread is followed.
 *
 *	Exit status: the program's. When the program is ended by a signal the
 *	tracer writes "bus-fault-tracer: ended by signal N" on standard error
 *	and ends with 128 + N; a failure of its own gives 125 and a line.
 *	x86-64 Linux only.
 */

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int TRACER_FAILED = 125;

/*
 * Fail --
 *	Reports a failure of the tracer itself.
 * Results:
 *	TRACER_FAILED.
 * Side effects:
 *	Writes one line to standard error.
 */
int Fail(const char *what)
{
    std::fprintf(stderr, "bus-fault-tracer: %s: %s\n", what, std::strerror(errno));
    return TRACER_FAILED;
}

/*
 * StartProgram --
 *	Forks the program, stopped before its exec, seizes it and lets it go.
 * Results:
 *	The pid, or -1 (the child is killed then).
 * Side effects:
 *	Forks.
 */
pid_t StartProgram(char **argv)
{
    pid_t pid = fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        raise(SIGSTOP); /* until the tracer has seized us */
        execvp(argv[0], argv);
        std::fprintf(stderr, "bus-fault-tracer: cannot run %s: %s\n", argv[0],
                     std::strerror(errno));
        _exit(127);
    }
    int status;
    while (waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status) ||
        ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL) < 0) {
        kill(pid, SIGKILL);
        return -1;
    }
    kill(pid, SIGCONT);
    return pid;
}

/*
 * AsFreeBSD --
 *	Turns a general protection fault of thread tid into FreeBSD's signal.
 * Results:
 *	The signal to resume the thread with: SIGBUS for such a fault, else
 *	SIGSEGV unchanged.
 * Side effects:
 *	Rewrites the thread's pending siginfo.
 */
int AsFreeBSD(pid_t tid)
{
    siginfo_t info;
    if (ptrace(PTRACE_GETSIGINFO, tid, nullptr, &info) < 0 || info.si_code != SI_KERNEL) {
        return SIGSEGV;
    }
    info.si_signo = SIGBUS;
    info.si_code = BUS_OBJERR;
    if (ptrace(PTRACE_SETSIGINFO, tid, nullptr, &info) < 0) {
        return SIGSEGV;
    }
    return SIGBUS;
}

} // namespace

/*
 * main --
 *	bus-fault-tracer PROGRAM [ARG...] (see the file's header).
 * Results:
 *	The program's exit status, 128 + its signal, or TRACER_FAILED.
 * Side effects:
 *	Runs the program under ptrace.
 */
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: bus-fault-tracer PROGRAM [ARG...]\n", stderr);
        return TRACER_FAILED;
    }
    pid_t leader = StartProgram(argv + 1);
    if (leader < 0) {
        return Fail("cannot trace the program");
    }
    for (;;) {
        int status;
        pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail("lost the program");
        }
        if (tid == leader && WIFEXITED(status)) {
            return WEXITSTATUS(status);
        }
        if (tid == leader && WIFSIGNALED(status)) {
            std::fprintf(stderr, "bus-fault-tracer: ended by signal %d\n", WTERMSIG(status));
            return 128 + WTERMSIG(status);
        }
        if (!WIFSTOPPED(status)) {
            continue;
        }
        int sig = WSTOPSIG(status);
        int event = status >> 16;
        if (event == PTRACE_EVENT_STOP) {
            /* A group-stop is kept until SIGCONT; a new thread's first stop
             * is simply resumed. */
            bool groupStop = sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
            ptrace(groupStop ? PTRACE_LISTEN : PTRACE_CONT, tid, nullptr, 0);
            continue;
        }
        if (event != 0) {
            ptrace(PTRACE_CONT, tid, nullptr, 0); /* PTRACE_EVENT_CLONE */
            continue;
        }
        ptrace(PTRACE_CONT, tid, nullptr, sig == SIGSEGV ? AsFreeBSD(tid) : sig);
    }
}
