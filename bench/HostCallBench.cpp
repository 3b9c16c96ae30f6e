/*
 * HostCallBench.cpp --
 *
 *	bench-hostcalls ?ROUNDS? ?CALLS? ?HOSTSIM?: the time of one host call
 *	through the simulator back end against a real orlith-hostsim, next to
 *	the time of one round trip of a frame of the same size over a bare
 *	Unix stream socket to an echo process, which reads with blocking
 *	calls: the least any server can do per call. The ratio of the rates
 *	(simulator / bare, below 1.0: the simulator is slower) shows what the
 *	simulator's own work costs; the goal is at least 0.8.
 *
 *	Each round times CALLS calls of each kind, in an order that alternates
 *	from round to round, and yields one ratio; the figures are the median,
 *	minimum and maximum over the rounds. The rounds run twice: first with
 *	the three processes free to run on any processor, as a toolbox and its
 *	host would, then with all three bound to one processor, where no
 *	wake-up has to cross from one processor to another and the figures
 *	show the work done per call alone.
 *
 *	The figures are printed, never judged: timings depend on the machine.
 */

#include "BenchSimulator.h"
#include "BenchSpread.h"

#include "host/HostCall.h"
#include "host/HostFrame.h"
#include "host/HostSocket.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef ORLITH_HOSTSIM_PATH
#define ORLITH_HOSTSIM_PATH "orlith-hostsim"
#endif

namespace {

using Clock = std::chrono::steady_clock;

/*
 * StartEcho --
 *	Starts a process that answers every 20-byte frame on a Unix socket at
 *	path with the same frame.
 * Results:
 *	The child's pid, or -1.
 * Side effects:
 *	Creates the socket file; forks.
 */
pid_t StartEcho(const std::string &path)
{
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

/* Microseconds per host call through the simulator back end. */
double SimulatorCall(int calls)
{
    auto start = Clock::now();
    for (int i = 0; i < calls; i++) {
        HostCall_Read(HostCommand::GetPointer, 0);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

/* Microseconds per round trip of one frame over the echo connection, or
 * -1 when the connection failed. */
double BareTrip(int fd, int calls)
{
    HostRegisters regs{HOSTCALL_MAGIC, 0, HostCall_Ecx(HostCommand::GetPointer), HOSTCALL_PORT};
    HostFrameBytes frame = HostFrame_Encode(HostAccess::Read, regs);
    HostFrameBytes answer;
    auto start = Clock::now();
    for (int i = 0; i < calls; i++) {
        if (HostSocket_WriteAll(fd, frame) != SocketIo::Ok ||
            HostSocket_ReadAll(fd, answer) != SocketIo::Ok) {
            return -1;
        }
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / calls;
}

/*
 * Measure --
 *	Runs the rounds and prints their figures under a heading.
 * Results:
 *	False when the echo connection failed.
 * Side effects:
 *	Makes rounds * calls host calls and as many bare round trips.
 */
bool Measure(const char *heading, int echoFd, int rounds, int calls)
{
    SimulatorCall(calls / 10 + 1); /* warm up */
    BareTrip(echoFd, calls / 10 + 1);
    std::vector<double> sim, bare, ratio;
    for (int round = 0; round < rounds; round++) {
        double s = 0, b = 0;
        if (round % 2 == 0) {
            s = SimulatorCall(calls);
            b = BareTrip(echoFd, calls);
        } else {
            b = BareTrip(echoFd, calls);
            s = SimulatorCall(calls);
        }
        if (b < 0) {
            return false;
        }
        sim.push_back(s);
        bare.push_back(b);
        ratio.push_back(b / s);
    }
    std::printf("%s\n", heading);
    std::printf("  simulator back end  %s per call\n",
                Spread(sim, "median %7.2f us (min %7.2f, max %7.2f)").c_str());
    std::printf("  bare socket         %s per round trip\n",
                Spread(bare, "median %7.2f us (min %7.2f, max %7.2f)").c_str());
    std::printf("  host calls simulator/bare-socket: %s over %d rounds\n",
                Spread(ratio, "median %.2f (min %.2f, max %.2f)").c_str(), rounds);
    return true;
}

/* Lets every thread of the processes run on the processors in set (a
 * simulator may serve a guest from a thread of its own). */
void Bind(const std::vector<pid_t> &pids, const cpu_set_t &set)
{
    for (pid_t pid : pids) {
        std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        DIR *dir = opendir(tasks.c_str());
        if (dir == nullptr) {
            sched_setaffinity(pid, sizeof set, &set);
            continue;
        }
        while (dirent *entry = readdir(dir)) {
            pid_t tid = std::atoi(entry->d_name);
            if (tid > 0) {
                sched_setaffinity(tid, sizeof set, &set);
            }
        }
        closedir(dir);
    }
}

} // namespace

/*
 * main --
 *	bench-hostcalls ?ROUNDS? ?CALLS? ?HOSTSIM?
 * Results:
 *	0 when the figures were measured, 1 otherwise.
 * Side effects:
 *	Starts and stops the simulator and the echo process; prints the figures.
 */
int main(int argc, char **argv)
{
    int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    int calls = argc > 2 ? std::atoi(argv[2]) : 10000;
    const char *program = argc > 3 ? argv[3] : ORLITH_HOSTSIM_PATH;
    if (rounds <= 0 || calls <= 0) {
        std::fprintf(stderr, "usage: bench-hostcalls ?ROUNDS? ?CALLS? ?HOSTSIM?\n");
        return 1;
    }

    char dir[] = "/tmp/orlith-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("bench-hostcalls: mkdtemp");
        return 1;
    }
    std::string hostPath = std::string(dir) + "/host";
    std::string echoPath = std::string(dir) + "/echo";

    pid_t simulator = StartSimulator(program, hostPath, "bench-hostcalls");
    pid_t echo = simulator > 0 ? StartEcho(echoPath) : -1;
    std::string error;
    UniqueFd echoFd = echo > 0 ? HostSocket_Connect(echoPath, error) : UniqueFd();
    int status = 1;
    if (echoFd.Valid()) {
        setenv(HOSTCALL_SOCKET_VARIABLE, hostPath.c_str(), 1);
        HostCall_Init();
        std::printf("host calls, %d calls per round\n", calls);
        bool ok = Measure("on any processor:", echoFd.Get(), rounds, calls);
        std::vector<pid_t> all = {getpid(), simulator, echo};
        cpu_set_t any, one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (ok && sched_getaffinity(0, sizeof any, &any) == 0) {
            Bind(all, one);
            ok = Measure("all on one processor:", echoFd.Get(), rounds, calls);
            Bind(all, any);
        }
        status = ok ? 0 : 1;
        if (!ok) {
            std::fprintf(stderr, "bench-hostcalls: the echo connection failed\n");
        }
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
