/*
 * BenchSimulator.h --
 *
 *	Starting a simulated host for a benchmark.
 */

#ifndef ORLITH_BENCH_BENCHSIMULATOR_H
#define ORLITH_BENCH_BENCHSIMULATOR_H

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/*
 * StartSimulator --
 *	Starts orlith-hostsim on path and waits (at most 10 s) until its
 *	control socket exists, which it creates once it listens.
 * Results:
 *	The child's pid, or -1 with a message printed.
 * Side effects:
 *	Forks; the child's log goes to /dev/null.
 */
inline pid_t StartSimulator(const char *program, const std::string &path, const char *bench)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (freopen("/dev/null", "w", stderr) == nullptr) {
            _exit(126);
        }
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
    std::fprintf(stderr, "%s: %s did not start on %s\n", bench, program, path.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
}

#endif
