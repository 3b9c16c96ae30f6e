/*
 * porttrap_main.cpp --
 *
 *	orlith-porttrap [--upper-garbage] [--clobber] SOCKET -- PROGRAM [ARG...]
 *
 *	Runs PROGRAM on its real port back end and serves its host calls from
 *	the simulated host listening at SOCKET (PortTrap.h). --upper-garbage
 *	fills the upper 32 bits of the four registers after every input
 *	access with changing bits, to show that the program does not rely on
 *	them. --clobber changes, after every access, every register that the
 *	interface leaves undefined: RAX, RBX, RCX and RDX whole after an
 *	output access, their upper 32 bits after an input access (the host
 *	answers the four 32-bit registers), to show that the program keeps no
 *	value in them across an access.
 *
 *	Exit status: the program's own; when the program was ended by a
 *	signal, the tracer ends itself by the same signal (without a core
 *	file of its own). When the tracer cannot go on (usage, no permission
 *	to trace, the simulated host failed or did not answer within 10 s) it
 *	writes one line "orlith-porttrap: ..." on standard error, kills the
 *	program and ends with status 125. A program that cannot be run gives
 *	127 (not found) or 126.
 */

#include "PortTrap.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int TRACER_FAILED = 125;

/*
 * Usage --
 *	Writes the usage line to standard error.
 * Results:
 *	The status to exit with: TRACER_FAILED.
 */
int Usage()
{
    std::fputs("usage: orlith-porttrap [--upper-garbage] [--clobber] SOCKET -- PROGRAM [ARG...]\n",
               stderr);
    return TRACER_FAILED;
}

/*
 * EndLikeProgram --
 *	Ends the tracer the way the program ended.
 * Results:
 *	Never returns.
 * Side effects:
 *	Exits, or kills itself with the program's signal.
 */
[[noreturn]] void EndLikeProgram(int status)
{
    if (WIFEXITED(status)) {
        std::exit(WEXITSTATUS(status));
    }
    int sig = WTERMSIG(status);
    std::fflush(nullptr);
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none); /* the core, if any, was the program's */
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    /* A signal whose default is not to end the process. */
    _exit(128 + sig);
}

} // namespace

/*
 * main --
 *	orlith-porttrap [--upper-garbage] [--clobber] SOCKET -- PROGRAM [ARG...]
 *	(see the file's header).
 * Results:
 *	The program's status, or TRACER_FAILED.
 * Side effects:
 *	Runs the program under the tracer; ends like it.
 */
int main(int argc, char **argv)
{
    PortTrapOptions options;
    int i = 1;
    for (; i < argc; i++) {
        if (std::strcmp(argv[i], "--upper-garbage") == 0) {
            options.upperGarbage = true;
        } else if (std::strcmp(argv[i], "--clobber") == 0) {
            options.clobber = true;
        } else {
            break;
        }
    }
    if (argc - i < 3 || std::strcmp(argv[i + 1], "--") != 0 || argv[i][0] == '\0') {
        return Usage();
    }
    options.socket = argv[i];
    for (i += 2; i < argc; i++) {
        options.command.emplace_back(argv[i]);
    }

    std::string error;
    int status = PortTrap_Run(options, error);
    if (status < 0) {
        std::fprintf(stderr, "orlith-porttrap: %s; %s killed.\n", error.c_str(),
                     options.command[0].c_str());
        return TRACER_FAILED;
    }
    EndLikeProgram(status);
}
