/*
 * HostCallBench.cpp --
 *
 *	bench-hostcalls ?HOSTSIM? ?CALLS?: how many host calls per second the
 *	simulator back end makes against a real orlith-hostsim, next to the
 *	round trips per second of a bare Unix stream socket carrying frames of
 *	the same size to an echo process on the same machine. The ratio of the
 *	two shows what the simulator's own work costs; the goal is at least
 *	0.8. The figures are printed, never judged: timings depend on the
 *	machine.
 */

#include "host/HostCall.h"
#include "host/HostFrame.h"
#include "host/HostSocket.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORLITH_HOSTSIM_PATH
#define ORLITH_HOSTSIM_PATH "orlith-hostsim"
#endif

namespace {

constexpr int kRounds = 3;

using Clock = std::chrono::steady_clock;

/*
 * StartSimulator --
 *	Starts orlith-hostsim on path and waits (at most 10 s) until its
 *	control socket exists, which it creates once it listens.
 * Results:
 *	The child's pid, or -1 with a message printed.
 * Side effects:
 *	Forks; the child's log goes to /dev/null.
 */
pid_t StartSimulator(const char *program, const std::string &path) {
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        execl(program, program, path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    std::string control = path + ".ctl";
    for (int i = 0; i < 1000; i++) {
        struct stat info;
        if (stat(control.c_str(), &info) == 0) {
            return pid;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            break;
        }
        usleep(10000);
    }
    std::fprintf(stderr, "bench-hostcalls: %s did not start on %s\n", program, path.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

/*
 * StartEcho --
 *	Starts a process that answers every 20-byte frame on a Unix socket at
 *	path with the same frame, the least any server can do per call.
 * Results:
 *	The child's pid, or -1.
 * Side effects:
 *	Creates the socket file; forks.
 */
pid_t StartEcho(const std::string &path) {
    sockaddr_un addr;
    socklen_t length;
    std::string error;
    if (!HostSocket_Address(path, addr, length, error)) {
        return -1;
    }
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM, 0));
    if (bind(listener.Get(), reinterpret_cast<const sockaddr *>(&addr), length) < 0 ||
        listen(listener.Get(), 1) < 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        UniqueFd peer(accept(listener.Get(), nullptr, nullptr));
        HostFrameBytes frame;
        while (HostSocket_ReadAll(peer.Get(), frame) == SocketIo::Ok &&
               HostSocket_WriteAll(peer.Get(), frame) == SocketIo::Ok) {
        }
        _exit(0);
    }
    return pid;
}

/* Host calls per second through the simulator back end. */
double SimulatorRate(int calls) {
    auto start = Clock::now();
    for (int i = 0; i < calls; i++) {
        HostCall_Read(static_cast<uint32_t>(HostCommand::GetPointer), 0);
    }
    std::chrono::duration<double> took = Clock::now() - start;
    return calls / took.count();
}

/* Round trips per second of one frame over the echo connection. */
double BareRate(int fd, int calls) {
    HostRegisters regs{HOSTCALL_MAGIC, 0, static_cast<uint32_t>(HostCommand::GetPointer),
                       HOSTCALL_PORT};
    HostFrameBytes frame = HostFrame_Encode(HostAccess::Read, regs);
    HostFrameBytes answer;
    auto start = Clock::now();
    for (int i = 0; i < calls; i++) {
        if (HostSocket_WriteAll(fd, frame) != SocketIo::Ok ||
            HostSocket_ReadAll(fd, answer) != SocketIo::Ok) {
            return 0;
        }
    }
    std::chrono::duration<double> took = Clock::now() - start;
    return calls / took.count();
}

} // namespace

/*
 * main --
 *	bench-hostcalls ?HOSTSIM? ?CALLS?
 * Results:
 *	0 when both figures were measured, 1 otherwise.
 * Side effects:
 *	Starts and stops the simulator and the echo process; prints the figures.
 */
int main(int argc, char **argv) {
    const char *program = argc > 1 ? argv[1] : ORLITH_HOSTSIM_PATH;
    int calls = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: bench-hostcalls ?HOSTSIM? ?CALLS?\n");
        return 1;
    }

    char dir[] = "/tmp/orlith-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("bench-hostcalls: mkdtemp");
        return 1;
    }
    std::string hostPath = std::string(dir) + "/host";
    std::string echoPath = std::string(dir) + "/echo";

    pid_t simulator = StartSimulator(program, hostPath);
    pid_t echo = simulator > 0 ? StartEcho(echoPath) : -1;
    std::string error;
    UniqueFd echoFd = echo > 0 ? HostSocket_Connect(echoPath, error) : UniqueFd();
    int status = 1;
    if (echoFd.Valid()) {
        setenv(HOSTCALL_SOCKET_VARIABLE, hostPath.c_str(), 1);
        HostCall_Init();
        SimulatorRate(calls / 10 + 1); /* connect and warm up */
        BareRate(echoFd.Get(), calls / 10 + 1);

        double simBest = 0, bareBest = 0;
        for (int round = 0; round < kRounds; round++) {
            double sim = SimulatorRate(calls);
            double bare = BareRate(echoFd.Get(), calls);
            simBest = sim > simBest ? sim : simBest;
            bareBest = bare > bareBest ? bare : bareBest;
        }
        std::printf("host calls through the simulator back end: %10.0f calls/s (%.2f us each)\n",
                    simBest, 1e6 / simBest);
        std::printf("bare Unix-socket round trips (%zu bytes):   %10.0f trips/s (%.2f us each)\n",
                    HOSTFRAME_SIZE, bareBest, 1e6 / bareBest);
        std::printf("ratio simulator / bare: %.2f (goal >= 0.80); best of %d rounds of %d calls\n",
                    simBest / bareBest, kRounds, calls);
        status = 0;
    } else {
        std::fprintf(stderr, "bench-hostcalls: setting up failed %s\n", error.c_str());
    }

    HostCall_ResetBackend();
    echoFd.Reset();
    if (echo > 0) {
        waitpid(echo, nullptr, 0);
    }
    if (simulator > 0) {
        kill(simulator, SIGTERM);
        waitpid(simulator, nullptr, 0);
    }
    unlink(echoPath.c_str());
    rmdir(dir);
    return status;
}
