/*
 * WiperWorker.cpp --
 *
 *	The worker process of a preparation and the window's side of it
 *	(WiperWorker.h).
 */

#include "toolbox/disk/WiperWorker.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "toolbox/disk/Wiper.h"

/* The page both processes map. The worker writes everything but the two
 * fields the window writes (cancelled, granted); the run is published
 * last, with the error and the figures before it. */
struct WiperShared {
    std::atomic<uint32_t> run{0}; /* a WiperReport::Run */
    std::atomic<uint32_t> progress{0};
    std::atomic<uint32_t> waitingSince{0}; /* the engine's mark (Wiper.h) */
    std::atomic<uint64_t> written{0};
    std::atomic<uint32_t> cancelled{0}; /* the window no longer wants the work */
    std::atomic<uint32_t> granted{0};   /* stepwise: steps the window asked for */
    std::atomic<uint32_t> stepsDone{0}; /* stepwise: steps run */
    char error[1024] = {};
};

/* Atomics that work between processes are the lock-free ones. */
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);

/* The text of a worker that ended without saying how. */
static const char WORKER_LOST[] = "The preparation ended unexpectedly";

/* How long a stepwise Poll waits for its step. */
static constexpr int STEPWISE_DEADLINE_MS = 120000;

namespace {

/* Workers whose states were released but which had not ended yet. */
std::vector<pid_t> &Departed()
{
    static std::vector<pid_t> departed;
    return departed;
}

/* Sleeps a millisecond. */
void Nap()
{
    struct timespec pause = {0, 1000 * 1000};
    nanosleep(&pause, nullptr);
}

/*
 * Wanted --
 *	Whether the window still wants the work: not cancelled, and the
 *	toolbox that started the worker is still its parent.
 * Results:
 *	True while the work should go on.
 */
bool Wanted(const WiperShared &shared, pid_t parent)
{
    return shared.cancelled.load(std::memory_order_acquire) == 0 && getppid() == parent;
}

/*
 * Publish --
 *	The end of the work: the error (if any), then the run.
 * Results:
 *	None.
 */
void Publish(WiperShared &shared, WiperReport::Run run, const std::string &error)
{
    size_t length = std::min(error.size(), sizeof shared.error - 1);
    std::memcpy(shared.error, error.data(), length);
    shared.error[length] = '\0';
    shared.run.store(static_cast<uint32_t>(run), std::memory_order_release);
}

/*
 * WorkerMain --
 *	The worker process: makes the wiper state and runs its steps until
 *	the work ends or is no longer wanted. Stepwise, each step waits for
 *	the window's grant.
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Fills the partition; ends the process with _exit, so that nothing of
 *	the toolbox's (Tcl's exit handlers, static destructors) runs here.
 */
[[noreturn]] void WorkerMain(WiperShared &shared, const Partition &partition, pid_t parent,
                             bool stepwise)
{
    for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE}) {
        std::signal(number, SIG_IGN);
    }
    /* Whoever reads the toolbox's output (a pipe of the caller) sees its
     * end when the toolbox ends, not when a stuck worker does; errors
     * still go to standard error. */
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
    }
    closefrom(3);
    std::unique_ptr<WiperState> state = Wiper_Start(partition);
    if (!state) {
        Publish(shared, WiperReport::Run::Failed, "Wiper_Start() failed");
        _exit(0);
    }
    state->waitingSince = &shared.waitingSince;
    state->wanted = [&shared, parent] { return Wanted(shared, parent); };
    for (uint32_t steps = 0;; steps++) {
        while (stepwise && Wanted(shared, parent) &&
               shared.granted.load(std::memory_order_acquire) <= steps) {
            Nap();
        }
        if (!Wanted(shared, parent)) {
            state.reset();
            _exit(0);
        }
        WiperStepResult result = Wiper_Step(*state);
        shared.written.store(state->written, std::memory_order_relaxed);
        if (result.Ended()) {
            /* Every file is closed; the folder goes before the news. */
            state.reset();
            shared.progress.store(result.progress, std::memory_order_relaxed);
            Publish(shared,
                    result.error.empty() ? WiperReport::Run::Finished : WiperReport::Run::Failed,
                    result.error);
            _exit(0);
        }
        shared.progress.store(result.progress, std::memory_order_relaxed);
        shared.stepsDone.store(steps + 1, std::memory_order_release);
    }
}

/*
 * Reap --
 *	Collects a worker's status if it has ended.
 * Results:
 *	True when it has ended (or is no child of ours).
 */
bool Reap(pid_t pid)
{
    int status;
    pid_t got;
    do {
        got = waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    return got == pid || (got < 0 && errno == ECHILD);
}

} // namespace

/*
 * WiperWorker::Start --
 *	Maps the shared page and starts the worker process on partition.
 * Results:
 *	The window's side of the worker, or nullptr when the page or the
 *	process cannot be made.
 * Side effects:
 *	Forks; the worker begins at once (stepwise: at the first Poll).
 */
std::unique_ptr<WiperWorker> WiperWorker::Start(const Partition &partition)
{
    std::unique_ptr<WiperWorker> worker;
    try {
        worker.reset(new WiperWorker());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    void *page = mmap(nullptr, sizeof(WiperShared), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        return nullptr;
    }
    worker->shared = new (page) WiperShared();
    const char *stepwise = std::getenv("ORLITH_WIPER_STEPWISE");
    worker->stepwise = stepwise != nullptr && std::strcmp(stepwise, "1") == 0;
    worker->origin = partition.owner;
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        WorkerMain(*worker->shared, partition, parent, worker->stepwise);
    }
    if (pid < 0) {
        return nullptr; /* the destructor unmaps the page */
    }
    worker->pid = pid;
    return worker;
}

/*
 * WiperWorker::~WiperWorker --
 *	Cancels the worker, without waiting for it.
 * Results:
 *	None.
 * Side effects:
 *	The worker closes its files at its next step and ends; one that has
 *	not ended yet is reaped later. Unmaps the page (the worker keeps its
 *	own mapping).
 */
WiperWorker::~WiperWorker()
{
    if (shared != nullptr) {
        shared->cancelled.store(1, std::memory_order_release);
        munmap(shared, sizeof(WiperShared));
    }
    if (pid > 0 && !reaped && !Reap(pid)) {
        Departed().push_back(pid);
    }
}

/*
 * WiperWorker::Poll --
 *	What the worker has reached, at once; stepwise, after one more step.
 * Results:
 *	The report. A worker that ended without a word (killed) is reported
 *	failed.
 * Side effects:
 *	Stepwise, grants a step and waits for it (at most
 *	STEPWISE_DEADLINE_MS); reaps a worker that has ended.
 */
WiperReport WiperWorker::Poll()
{
    auto run = [this] {
        return static_cast<WiperReport::Run>(shared->run.load(std::memory_order_acquire));
    };
    if (stepwise && run() == WiperReport::Run::Working) {
        shared->granted.store(++granted, std::memory_order_release);
        for (int waited = 0; waited < STEPWISE_DEADLINE_MS; waited++) {
            if (run() != WiperReport::Run::Working ||
                shared->stepsDone.load(std::memory_order_acquire) >= granted ||
                (!reaped && (reaped = Reap(pid)))) {
                break;
            }
            Nap();
        }
    }
    WiperReport report;
    report.run = run();
    if (report.run == WiperReport::Run::Working && !reaped) {
        reaped = Reap(pid);
    }
    if (reaped) {
        report.run = run(); /* what it published before it ended */
    }
    report.progress = shared->progress.load(std::memory_order_relaxed);
    report.written = shared->written.load(std::memory_order_relaxed);
    if (report.run == WiperReport::Run::Failed) {
        report.error = shared->error;
    } else if (report.run == WiperReport::Run::Working && reaped) {
        report.run = WiperReport::Run::Failed;
        report.error = WORKER_LOST;
    }
    uint32_t since = shared->waitingSince.load(std::memory_order_relaxed);
    if (since != 0 && report.run == WiperReport::Run::Working) {
        report.waitedMs = Wiper_NowMs() - since;
    }
    return report;
}

/*
 * Wiper_ReapWorkers --
 *	Reaps the departed workers that have ended.
 * Results:
 *	How many have not ended yet.
 */
size_t Wiper_ReapWorkers()
{
    std::vector<pid_t> &departed = Departed();
    departed.erase(std::remove_if(departed.begin(), departed.end(), Reap), departed.end());
    return departed.size();
}
