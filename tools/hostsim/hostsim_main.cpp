/*
 * hostsim_main.cpp --
 *
 *	orlith-hostsim SOCKET: the simulated host as a daemon. Serves the host
 *	calls of guests on SOCKET, several side by side (a toolbox started with
 *	ORLITH_HOST_SOCKET=SOCKET) and the control commands of orlith-hostctl
 *	on SOCKET.ctl, logging on standard error, until SIGTERM or SIGINT,
 *	after which it removes both socket files and exits with status 0.
 */

#include "HostControl.h"
#include "HostSimServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

/* Written by the signal handler, read by the poll loop. */
int stopPipe[2] = {-1, -1};

/*
 * Stop --
 *	The handler of SIGTERM and SIGINT.
 * Results:
 *	None.
 * Side effects:
 *	Writes one byte to the stop pipe, which ends the poll loop; nothing
 *	else, so it is safe whenever it runs.
 */
void Stop(int)
{
    int saved = errno;
    char byte = 0;
    (void)!write(stopPipe[1], &byte, 1);
    errno = saved;
}

/*
 * Usage --
 *	Writes the help text, with the list of control commands.
 * Results:
 *	None.
 * Side effects:
 *	Writes to out.
 */
void Usage(FILE *out)
{
    std::fprintf(out,
                 "usage: orlith-hostsim SOCKET\n"
                 "\n"
                 "Simulates the hypervisor's side of the host calls for Orlith Tools.\n"
                 "Guests connect to SOCKET (start the toolbox with ORLITH_HOST_SOCKET=SOCKET)\n"
                 "and share one simulated host; orlith-hostctl talks to SOCKET.ctl.\n"
                 "SOCKET.ctl appears once the simulator is ready. SIGTERM or SIGINT stop it\n"
                 "and remove both socket files.\n"
                 "\n"
                 "Control commands (orlith-hostctl SOCKET COMMAND ...):\n%s",
                 HostControl_Usage().c_str());
}

/*
 * LogLine --
 *	The simulator's log sink.
 * Results:
 *	None.
 * Side effects:
 *	Writes the line, named as the simulator's, to standard error.
 */
void LogLine(std::string_view line)
{
    std::fprintf(stderr, "orlith-hostsim: %.*s\n", static_cast<int>(line.size()), line.data());
}

/*
 * CatchStopSignals --
 *	Makes SIGTERM and SIGINT write to the stop pipe, and ignores SIGPIPE.
 * Results:
 *	True on success; false with the reason logged.
 * Side effects:
 *	Creates the pipe and installs the handlers (without SA_RESTART, so
 *	poll returns at once).
 */
bool CatchStopSignals()
{
    if (pipe(stopPipe) < 0) {
        LogLine(std::string("pipe: ") + std::strerror(errno));
        return false;
    }
    for (int fd : stopPipe) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = Stop;
    sigemptyset(&action.sa_mask);
    signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGTERM, SIGINT}) {
        if (sigaction(sig, &action, nullptr) < 0) {
            LogLine(std::string("sigaction: ") + std::strerror(errno));
            return false;
        }
    }
    return true;
}

} // namespace

/*
 * main --
 *	orlith-hostsim [--help] SOCKET.
 * Results:
 *	0 after a stop signal; 1 for bad arguments or a socket that cannot be made.
 * Side effects:
 *	Serves the simulated host until stopped.
 */
int main(int argc, char **argv)
{
    std::string_view path;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--" && i + 1 < argc && path.empty()) {
            path = argv[++i];
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "orlith-hostsim: unknown option \"%s\"\n", argv[i]);
            Usage(stderr);
            return 1;
        } else if (path.empty()) {
            path = arg;
        } else {
            std::fprintf(stderr, "orlith-hostsim: more than one SOCKET given\n");
            Usage(stderr);
            return 1;
        }
    }
    if (path.empty()) {
        Usage(stderr);
        return 1;
    }

    /* Every guest holds a descriptor: allow as many as the system lets
     * this process have. */
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    HostModel model;
    model.SetLog(LogLine);
    HostSimServer server(model, LogLine);
    std::string error;
    if (!server.Open(path, error)) {
        std::fprintf(stderr, "orlith-hostsim: %s\n", error.c_str());
        return 1;
    }
    if (!CatchStopSignals()) {
        return 1;
    }
    LogLine("serving " + std::string(path) + " (control " + std::string(path) +
            std::string(HOSTSIM_CONTROL_SUFFIX) + ")");
    int status = server.Run(stopPipe[0]);
    server.Close();
    LogLine(status == 0 ? "stopped" : "stopped after an error");
    return status;
}
