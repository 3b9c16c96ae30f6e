/*
 * StartupBench.cpp --
 *
 *	Start-up time: from fork to the first mapped top-level window, for
 *	orlith-toolbox and for wish running the same main script, measured in
 *	turns in one run on the same X display.
 *
 *	wish runs bench/wish-toolbox.tcl in the scripts folder: it sources the
 *	stand-ins of the native commands (bench/native-stubs.tcl) and then
 *	toolbox.tcl, which reads its libraries and pictures from disk, as wish
 *	reads Tcl's and Tk's own library scripts. The toolbox has all of these
 *	built in. Both build the same window; the benchmark checks that the
 *	two mapped windows have the same size and title, so a script that
 *	fails early in wish cannot pass for a fast start.
 *
 *	For context it also times wish with an empty script: Tk's own start-up,
 *	the floor under both.
 *
 *	Each round runs every program once, in an order that alternates from
 *	round to round, and yields one ratio toolbox / wish; the figures are
 *	the median, minimum and maximum over the rounds.
 *
 *	Usage: bench-startup TOOLBOX WISH_SCRIPT SCRIPT_DIR [ROUNDS]
 *	(needs DISPLAY and, for the toolbox, ORLITH_HOST_SOCKET; tools/run-bench
 *	sets up a private Xvfb and a simulated host)
 */

#include "BenchSpread.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/* One program to start: its words and the folder it runs in. */
struct Program {
    const char *label;
    std::vector<std::string> words;
    std::string dir; /* empty: the benchmark's own */
};

/* What one start gave: the time, and the mapped window's size and title. */
struct Start {
    double ms = -1;
    std::string window;
};

/* Ignores X errors: a window may be gone before its title is read. */
int IgnoreXError(Display *, XErrorEvent *)
{
    return 0;
}

/*
 * Spawn --
 *	Starts a program with standard output to /dev/null and standard error
 *	to errFile.
 * Results:
 *	The child's pid.
 */
pid_t Spawn(const Program &program, const std::string &errFile)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &w : program.words) {
            argv.push_back(const_cast<char *>(w.c_str()));
        }
        argv.push_back(nullptr);
        int out = open("/dev/null", O_WRONLY);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        if (!program.dir.empty() && chdir(program.dir.c_str()) < 0) {
            _exit(126);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

/* "WIDTHxHEIGHT "TITLE"" of a window. */
std::string Describe(Display *display, Window window)
{
    Window root;
    int x, y;
    unsigned width = 0, height = 0, border, depth;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    char *name = nullptr;
    XFetchName(display, window, &name);
    std::string text = std::to_string(width) + "x" + std::to_string(height) + " \"" +
                       (name != nullptr ? name : "") + "\"";
    if (name != nullptr) {
        XFree(name);
    }
    return text;
}

/*
 * TimeToFirstMap --
 *	Starts the program and waits for a window to be mapped as a child of
 *	the root window (there is no window manager on the benchmark's
 *	server, so top-level windows are such children).
 * Results:
 *	Milliseconds from fork to the MapNotify and the window's description;
 *	ms is -1 when the program exited first or after 20 s.
 * Side effects:
 *	Kills the program afterwards.
 */
Start TimeToFirstMap(Display *display, const Program &program, const std::string &errFile)
{
    XSync(display, True);
    Start result;
    Clock::time_point start = Clock::now();
    pid_t pid = Spawn(program, errFile);
    bool exited = false;
    int fd = ConnectionNumber(display);
    while (result.ms < 0 && !exited && Clock::now() - start < std::chrono::seconds(20)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && result.ms < 0) {
                result.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                result.window = Describe(display, event.xmap.window);
            }
        }
        if (result.ms < 0) {
            pollfd p = {fd, POLLIN, 0};
            poll(&p, 1, 10);
            exited = waitpid(pid, nullptr, WNOHANG) == pid;
        }
    }
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return result;
}

/* Prints the error output a failed start left. */
void ShowErrors(const std::string &errFile)
{
    FILE *f = std::fopen(errFile.c_str(), "r");
    if (f == nullptr) {
        return;
    }
    char line[512];
    for (int i = 0; i < 20 && std::fgets(line, sizeof line, f) != nullptr; i++) {
        std::fprintf(stderr, "    %s", line);
    }
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-startup TOOLBOX WISH_SCRIPT SCRIPT_DIR [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 4 ? std::atoi(argv[4]) : 15;
    if (rounds <= 0) {
        std::fprintf(stderr, "bench-startup: ROUNDS must be a positive number\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench-startup: cannot open the X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    char dir[] = "/tmp/bench-startup-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("bench-startup: mkdtemp");
        return 1;
    }
    std::string emptyScript = std::string(dir) + "/empty.tcl";
    std::string errFile = std::string(dir) + "/stderr";
    FILE *empty = std::fopen(emptyScript.c_str(), "w");
    if (empty != nullptr) {
        std::fclose(empty);
    }

    const std::vector<Program> programs = {
        {"orlith-toolbox", {argv[1]}, ""},
        {"wish, same script", {"wish", argv[2]}, argv[3]},
        {"wish, empty script", {"wish", emptyScript}, ""},
    };
    std::vector<std::vector<double>> times(programs.size());
    std::vector<std::string> windows(programs.size());
    int status = 0;
    for (int round = 0; round < rounds && status == 0; round++) {
        for (size_t k = 0; k < programs.size() && status == 0; k++) {
            size_t i = round % 2 ? programs.size() - 1 - k : k;
            Start s = TimeToFirstMap(display, programs[i], errFile);
            if (s.ms < 0) {
                std::fprintf(stderr, "bench-startup: %s mapped no window; its error output:\n",
                             programs[i].label);
                ShowErrors(errFile);
                status = 1;
            }
            times[i].push_back(s.ms);
            windows[i] = s.window;
        }
    }
    if (status == 0 && windows[0] != windows[1]) {
        std::fprintf(stderr, "bench-startup: different first windows: toolbox %s, wish %s\n",
                     windows[0].c_str(), windows[1].c_str());
        status = 1;
    }
    if (status == 0) {
        std::vector<double> ratio;
        for (int r = 0; r < rounds; r++) {
            ratio.push_back(times[0][r] / times[1][r]);
        }
        std::printf("start-up to the first mapped window (%s), %d rounds\n", windows[0].c_str(),
                    rounds);
        for (size_t i = 0; i < programs.size(); i++) {
            std::printf("  %-20s %s\n", programs[i].label,
                        Spread(times[i], "median %6.1f ms (min %6.1f, max %6.1f)").c_str());
        }
        std::printf("start-up toolbox/wish-same-script: %s over %d rounds\n",
                    Spread(ratio, "median %.2f (min %.2f, max %.2f)").c_str(), rounds);
    }
    unlink(emptyScript.c_str());
    unlink(errFile.c_str());
    rmdir(dir);
    XCloseDisplay(display);
    return status;
}
