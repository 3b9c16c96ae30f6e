/*
 * StartupBench.cpp --
 *
 *	Start-up time: from exec to the first mapped top-level window, for
 *	orlith-toolbox and for wish showing an empty window, measured in
 *	turns in one run on the same X display. Prints the medians and the
 *	ratio toolbox / wish (below 1.0: the toolbox starts faster). For
 *	context it also times wish showing a label and a button, since the
 *	first widget with text makes Tk load its fonts (fontconfig), which an
 *	empty window never does.
 *
 *	Usage: bench-startup TOOLBOX [ROUNDS]   (needs DISPLAY; see
 *	tools/run-bench for a private Xvfb)
 */

#include <X11/Xlib.h>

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

pid_t Spawn(const std::vector<std::string> &words)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &w : words) {
            argv.push_back(const_cast<char *>(w.c_str()));
        }
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

/*
 * TimeToFirstMap --
 *	Starts the program and waits for a window to be mapped as a child of
 *	the root window (there is no window manager on the benchmark's
 *	server, so top-level windows are such children).
 * Results:
 *	Milliseconds from fork to the MapNotify, or -1 after 20 s.
 */
double TimeToFirstMap(Display *display, const std::vector<std::string> &words)
{
    XSync(display, True);
    Clock::time_point start = Clock::now();
    pid_t pid = Spawn(words);
    double elapsed = -1;
    int fd = ConnectionNumber(display);
    while (Clock::now() - start < std::chrono::seconds(20)) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && elapsed < 0) {
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        if (elapsed >= 0) {
            break;
        }
        pollfd p = {fd, POLLIN, 0};
        poll(&p, 1, 100);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return elapsed;
}

/* Writes a wish script to a new temporary file; answers its name. */
std::string WriteScript(const char *text)
{
    char name[] = "/tmp/bench-startup-XXXXXX.tcl";
    int fd = mkstemps(name, 4);
    if (fd >= 0) {
        ssize_t ignored = write(fd, text, std::char_traits<char>::length(text));
        (void)ignored;
        close(fd);
    }
    return name;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench-startup TOOLBOX [ROUNDS]\n");
        return 2;
    }
    int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench-startup: cannot open the X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    std::string emptyScript = WriteScript("");
    std::string widgetScript = WriteScript("label .l -text Orlith; button .b -text Exit; pack .l .b\n");

    std::vector<double> toolbox, wish, wishWidgets;
    for (int i = 0; i < rounds; i++) {
        toolbox.push_back(TimeToFirstMap(display, {argv[1]}));
        wish.push_back(TimeToFirstMap(display, {"wish", emptyScript}));
        wishWidgets.push_back(TimeToFirstMap(display, {"wish", widgetScript}));
    }
    unlink(emptyScript.c_str());
    unlink(widgetScript.c_str());
    for (const auto *times : {&toolbox, &wish, &wishWidgets}) {
        if (std::count(times->begin(), times->end(), -1.0) > 0) {
            std::fprintf(stderr, "bench-startup: a program mapped no window within 20 s\n");
            return 1;
        }
    }
    double t = Median(toolbox), w = Median(wish), ww = Median(wishWidgets);
    std::printf("start-up to first mapped window, median of %d rounds\n", rounds);
    std::printf("  orlith-toolbox          %8.1f ms\n", t);
    std::printf("  wish (empty window)     %8.1f ms\n", w);
    std::printf("  wish (label and button) %8.1f ms\n", ww);
    std::printf("  ratio toolbox / wish (empty)    %.2f  (goal: at most 1.0)\n", t / w);
    std::printf("  ratio toolbox / wish (widgets)  %.2f\n", t / ww);
    XCloseDisplay(display);
    return 0;
}
