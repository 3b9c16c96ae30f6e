/*
 * PortTrapBench.cpp --
 *
 *	bench-porttrap ?ROUNDS? ?CALLS?: host calls per second of a guest on
 *	its port back end through orlith-porttrap, next to the same guest on
 *	the socket back end, both against one real orlith-hostsim. Each round
 *	starts the guest once each way, in an order that alternates from round
 *	to round; the guest times CALLS get-pointer calls (after a tenth as
 *	many to warm up) and prints its rate. The figures are the median,
 *	minimum and maximum over the rounds, and the ratio of the two rates
 *	(port through the tracer / socket): the price of the two ptrace stops
 *	and the register copies per call, which only the tests pay.
 *
 *	The figures are printed, never judged: timings depend on the machine.
 *
 *	bench-porttrap --guest CALLS is the guest itself.
 */

#include "BenchSimulator.h"
#include "BenchSpread.h"

#include "host/HostCall.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef ORLITH_HOSTSIM_PATH
#define ORLITH_HOSTSIM_PATH "orlith-hostsim"
#endif
#ifndef ORLITH_PORTTRAP_PATH
#define ORLITH_PORTTRAP_PATH "orlith-porttrap"
#endif

namespace {

/* The guest: prints its host calls per second. */
int Guest(int calls)
{
    for (int i = 0; i < calls / 10 + 1; i++) {
        HostCall_Read(HostCommand::GetPointer, 0);
    }
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; i++) {
        HostCall_Read(HostCommand::GetPointer, 0);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", calls / seconds);
    return 0;
}

/*
 * RunGuest --
 *	Runs argv (a guest, perhaps under the tracer) with or without the
 *	socket in its environment and reads the rate it prints.
 * Results:
 *	The rate, or -1 when the guest failed.
 * Side effects:
 *	Forks and waits for the guest.
 */
double RunGuest(const std::vector<std::string> &argv, const std::string &socket)
{
    int out[2];
    if (pipe(out) < 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (socket.empty()) {
            unsetenv(HOSTCALL_SOCKET_VARIABLE);
        } else {
            setenv(HOSTCALL_SOCKET_VARIABLE, socket.c_str(), 1);
        }
        std::vector<char *> words;
        for (const std::string &word : argv) {
            words.push_back(const_cast<char *>(word.c_str()));
        }
        words.push_back(nullptr);
        execv(words[0], words.data());
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
        return -1;
    }
    return std::atof(text.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--guest") == 0) {
        return Guest(std::atoi(argv[2]));
    }
    int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    int calls = argc > 2 ? std::atoi(argv[2]) : 20000;
    if (rounds <= 0 || calls <= 0) {
        std::fprintf(stderr, "usage: bench-porttrap ?ROUNDS? ?CALLS?\n");
        return 1;
    }
    char dir[] = "/tmp/orlith-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("bench-porttrap: mkdtemp");
        return 1;
    }
    std::string socket = std::string(dir) + "/host";
    pid_t simulator = StartSimulator(ORLITH_HOSTSIM_PATH, socket, "bench-porttrap");
    int status = 1;
    if (simulator > 0) {
        std::string self = "/proc/self/exe";
        char path[4096];
        ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
        self = length > 0 ? std::string(path, static_cast<size_t>(length)) : argv[0];
        std::vector<std::string> direct = {self, "--guest", std::to_string(calls)};
        std::vector<std::string> traced = {ORLITH_PORTTRAP_PATH, socket, "--"};
        traced.insert(traced.end(), direct.begin(), direct.end());

        std::vector<double> port, sock, ratio;
        for (int round = 0; round < rounds; round++) {
            double p, s;
            if (round % 2 == 0) {
                p = RunGuest(traced, "");
                s = RunGuest(direct, socket);
            } else {
                s = RunGuest(direct, socket);
                p = RunGuest(traced, "");
            }
            if (p <= 0 || s <= 0) {
                std::fprintf(stderr, "bench-porttrap: a guest failed\n");
                break;
            }
            port.push_back(p);
            sock.push_back(s);
            ratio.push_back(p / s);
        }
        if (static_cast<int>(ratio.size()) == rounds) {
            std::printf("host calls per second, %d calls per guest, %d rounds\n", calls, rounds);
            std::printf("  port back end through orlith-porttrap  %s\n",
                        Spread(port, "median %9.0f (min %9.0f, max %9.0f)").c_str());
            std::printf("  socket back end                        %s\n",
                        Spread(sock, "median %9.0f (min %9.0f, max %9.0f)").c_str());
            std::printf("  port-through-tracer/socket: %s\n",
                        Spread(ratio, "median %.2f (min %.2f, max %.2f)").c_str());
            status = 0;
        }
        kill(simulator, SIGTERM);
        waitpid(simulator, nullptr, 0);
    }
    rmdir(dir);
    return status;
}
