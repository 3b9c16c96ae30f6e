/*
 * WiperWorker.h --
 *
 *	The preparation of one partition in a worker process, and the
 *	window's side of it. The worker is a child of the toolbox that makes
 *	the wiper state (pinning the mount point) and runs its steps one
 *	after the other; the window reads the progress it has reached from a
 *	page both processes share, at once, whatever the file system does.
 *
 *	A process, not a thread: a call stuck in a file system's wait that
 *	no signal interrupts (a FUSE request that its stopped daemon has
 *	read, a close that flushes to it) keeps a thread alive, and a process
 *	with a live thread neither ends nor closes its descriptors. The
 *	toolbox itself never opens a file of the partition, so it ends at
 *	once; a stuck worker finishes its call when the file system answers,
 *	sees that it was cancelled or that the toolbox is gone, closes its
 *	files (their space comes back) and ends.
 *
 *	The worker holds only the descriptors it opens itself: it closes
 *	every other one it inherited (the X connection, the host's socket,
 *	the single-instance lock) and puts /dev/null in place of standard
 *	input and output, so that a worker that outlives the toolbox keeps
 *	none of them (standard error stays, for its messages). It ignores the termination signals,
 *which a terminal sends to the whole process group: a signal between the creation of a wiper file
 *and the removal of its name would leave the name behind.
 *
 *	With ORLITH_WIPER_STEPWISE=1 in the environment the worker runs one
 *	step for each Poll and Poll waits for it, as the engine ran before it
 *	had a worker: the tests that look at single steps set it.
 *
 *	Ownership: a WiperWorker owns the shared page and its worker until it
 *	is destroyed; destroying it cancels the worker without waiting, and
 *	the worker is reaped later (Wiper_ReapWorkers). One thread: the
 *	interpreter's.
 */

#ifndef ORLITH_TOOLBOX_WIPERWORKER_H
#define ORLITH_TOOLBOX_WIPERWORKER_H

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "toolbox/disk/Partition.h"

struct WiperShared;

/* What the window learns from a worker. */
struct WiperReport {
    enum class Run { Working, Finished, Failed };
    Run run = Run::Working;
    uint32_t progress = 0; /* 0 to 99 while working, 100 when finished */
    std::string error;     /* the step error when failed */
    uint32_t waitedMs = 0; /* how long its current file-system call has lasted */
    uint64_t written = 0;  /* bytes of zeros written */
};

class WiperWorker {
public:
    /* Starts a worker on partition; nullptr when none can be started. */
    static std::unique_ptr<WiperWorker> Start(const Partition &partition);
    ~WiperWorker();
    WiperWorker(const WiperWorker &) = delete;
    WiperWorker &operator=(const WiperWorker &) = delete;

    /* What the worker has reached. */
    WiperReport Poll();

    const PartitionList *Origin() const { return origin; }

private:
    WiperWorker() = default;

    WiperShared *shared = nullptr;
    pid_t pid = -1;
    bool reaped = false;
    bool stepwise = false;
    uint32_t granted = 0;
    const PartitionList *origin = nullptr;
};

/* Reaps the workers that have ended since the states they served were
 * released. Answers how many are still to reap. */
size_t Wiper_ReapWorkers();

#endif
