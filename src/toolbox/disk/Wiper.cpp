/*
 * Wiper.cpp --
 *
 *	The wiper engine (Wiper.h): state, steps and release.
 */

#include "toolbox/disk/Wiper.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "lib/diagnostics/Diagnostics.h"

/* The Shrink panel recognises "error.create" exactly. */
const char WIPER_STATFS_ERROR[] = "Unable to statfs() the mount point";
const char WIPER_MEMORY_ERROR[] = "Not enough memory";
const char WIPER_CREATE_ERROR[] = "error.create";
const char WIPER_CREATE_FAILED[] = "Unable to create a wiper file";
const char WIPER_WRITE_ERROR[] = "Unable to write to a wiper file";
const char WIPER_MOUNT_ERROR[] = "The partition is no longer mounted at its mount point";
const char WIPER_SPACE_ERROR[] =
    "The free space did not come back when the wiper files were closed";
const char WIPER_UNTAKEN_ERROR[] =
    "The file system does not take up the written data: its free space does not fall";

namespace {

/*
 * FsCall --
 *	Marks, for as long as it lives, that the engine waits in a call to
 *	the file system (state.waitingSince), so that the window can tell a
 *	file system that does not answer from one that is slow.
 */
class FsCall {
public:
    explicit FsCall(WiperState &state) : mark(state.waitingSince)
    {
        if (mark != nullptr) {
            mark->store(Wiper_NowMs(), std::memory_order_relaxed);
        }
    }
    ~FsCall()
    {
        if (mark != nullptr) {
            mark->store(0, std::memory_order_relaxed);
        }
    }
    FsCall(const FsCall &) = delete;
    FsCall &operator=(const FsCall &) = delete;

private:
    std::atomic<uint32_t> *mark;
};

/*
 * WithReason --
 *	A step error with the system's reason for an error number.
 * Results:
 *	text, ": " and the system's message for error.
 */
std::string WithReason(const char *text, int error)
{
    return std::string(text) + ": " + std::strerror(error);
}

/*
 * Fail --
 *	Ends the work with a step error.
 * Results:
 *	The error as a step result.
 * Side effects:
 *	Closes every wiper file.
 */
WiperStepResult Fail(WiperState &state, std::string error)
{
    Wiper_CloseFiles(state);
    WiperStepResult result;
    result.error = std::move(error);
    return result;
}

/*
 * Bytes --
 *	A count of blocks in bytes, in 64-bit arithmetic (no wider type exists
 *	on every target: i386 has no 128-bit integers).
 * Results:
 *	blocks * blockSize, saturated at the largest 64-bit number.
 */
uint64_t Bytes(uint64_t blocks, uint64_t blockSize)
{
    if (blockSize != 0 && blocks > UINT64_MAX / blockSize) {
        return UINT64_MAX;
    }
    return blocks * blockSize;
}

/*
 * ScaledFloor --
 *	floor(factor * part / whole) for part <= whole, exact for any 64-bit
 *	numbers although factor * part may not fit in 64 bits: the product is
 *	built bit by bit of factor as a quotient and a remainder by whole,
 *	each step checked so that no sum wraps.
 * Results:
 *	The quotient, at most factor; 0 when whole is 0.
 */
uint64_t ScaledFloor(uint64_t factor, uint64_t part, uint64_t whole)
{
    if (whole == 0) {
        return 0;
    }
    uint64_t quotient = 0, remainder = 0; /* so far: quotient * whole + remainder */
    for (int bit = 63; bit >= 0; bit--) {
        quotient <<= 1;
        if (remainder >= whole - remainder) {
            remainder -= whole - remainder;
            quotient++;
        } else {
            remainder += remainder;
        }
        if ((factor >> bit) & 1) {
            if (remainder >= whole - part) {
                remainder -= whole - part;
                quotient++;
            } else {
                remainder += part;
            }
        }
    }
    return quotient;
}

/*
 * AllFreeBytes --
 *	The free space of a file system, the reserve included, whoever runs:
 *	what it must have again when the wiper files are closed.
 * Results:
 *	The free bytes; 0 for negative counts or block sizes.
 */
uint64_t AllFreeBytes(const NativeFsStats &stats)
{
    return Bytes(stats.freeBlocks > 0 ? static_cast<uint64_t>(stats.freeBlocks) : 0,
                 stats.blockSize > 0 ? static_cast<uint64_t>(stats.blockSize) : 0);
}

/*
 * StillMounted --
 *	Whether the pinned folder is still the listed file system's, and is
 *	what the mount point's path leads to: the path's stat must be the
 *	folder's own (so nothing was mounted over it and it was not
 *	unmounted, lazily or not), and the mount table must hold it there.
 * Results:
 *	True when all of that holds; false for a folder that is not pinned.
 * Side effects:
 *	May read the mount table again into the state's watch.
 */
bool StillMounted(WiperState &state)
{
    FsCall call(state);
    struct stat pinned, atPath;
    if (!state.folder.Valid() || fstat(state.folder.Get(), &pinned) != 0 ||
        stat(state.mountPoint.c_str(), &atPath) != 0) {
        return false;
    }
    if (pinned.st_dev != atPath.st_dev || pinned.st_ino != atPath.st_ino) {
        return false;
    }
    return Native_IsMountedAt(state.watch, state.folder.Get(), state.mountPoint.c_str(),
                              state.identity);
}

/*
 * CreateFile --
 *	Creates the next nameless wiper file in the pinned folder, skipping
 *	numbers whose name is already taken; a number is used up even when
 *	its name exists.
 * Results:
 *	The empty text on success (the file is the new head, phase 1), else
 *	the step error: "error.create" when the user may not create files
 *	there, the reason of any other failure.
 * Side effects:
 *	Creates a file in the pinned folder and removes its name at once;
 *	advances the state's next file number.
 */
std::string CreateFile(WiperState &state)
{
    std::unique_ptr<WiperFile> file;
    try {
        file = std::make_unique<WiperFile>();
    } catch (const std::bad_alloc &) {
        return WIPER_MEMORY_ERROR;
    }
    File_Invalidate(file->handle);
    /* The file's name in the folder: the text after the mount point and
     * its "/". */
    const char *leaf = file->name + state.mountPoint.size() + 1;
    FileResult result;
    do {
        Wiper_NameFile(*file, state.mountPoint.c_str(), state.nextFileNumber++);
        FsCall call(state);
        result = File_OpenAt(file->handle, state.folder.Get(), leaf,
                             FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN, CREATE_NEW);
    } while (result == FILE_EXISTS);
    if (result != FILE_SUCCESS) {
        int error = errno;
        if (error == EACCES || error == EPERM) {
            return WIPER_CREATE_ERROR;
        }
        return WithReason(WIPER_CREATE_FAILED, error);
    }
    file->written = 0;
    file->next = std::move(state.files);
    state.files = std::move(file);
    state.filesMade++;
    state.phase = 1;
    return {};
}

/* What WriteZeros found. */
enum class WriteOutcome { Written, Full, Failed };

/*
 * WriteZeros --
 *	Up to WIPER_WRITES_PER_STEP chunks of zeros into the newest file; a
 *	file found at WIPER_FILE_LIMIT gets none, and the next step starts
 *	another.
 * Results:
 *	Written; Full when the file system refused a write for want of
 *	space (ENOSPC): its free space is filled; Failed with errno for any
 *	other failure.
 * Side effects:
 *	Writes to the file system; starts the write-back of what was
 *	written (Native_WriteBehind); a file at the limit sets the phase back
 *	to 0.
 */
WriteOutcome WriteZeros(WiperState &state)
{
    WiperFile &head = *state.files;
    uint64_t start = head.written;
    WriteOutcome outcome = WriteOutcome::Written;
    for (uint32_t i = 0; i < WIPER_WRITES_PER_STEP; i++) {
        if (head.written >= WIPER_FILE_LIMIT) {
            state.phase = 0;
            break;
        }
        if (state.wanted && !state.wanted()) {
            break;
        }
        uint32_t done = 0;
        FileResult result;
        {
            FsCall call(state);
            result = File_Write(head.handle, state.buffer.data(), WIPER_CHUNK_SIZE, &done);
        }
        head.written += done;
        state.written += done;
        if (result != FILE_SUCCESS) {
            outcome = errno == ENOSPC ? WriteOutcome::Full : WriteOutcome::Failed;
            break;
        }
    }
    /* The zeros go to the disk while the next steps write, so that the
     * final flush does not hold the window for seconds. */
    if (outcome == WriteOutcome::Written && head.written > start) {
        int error = errno;
        FsCall call(state);
        Native_WriteBehind(head.handle.fd, static_cast<int64_t>(start),
                           static_cast<int64_t>(head.written - start));
        errno = error;
    }
    return outcome;
}

/*
 * FlushFiles --
 *	Waits until the zeros of every wiper file are on the disk. Without
 *	it the work would be lost: a file system drops the pages of a
 *	nameless file that were not yet written when the file is closed, so
 *	the blocks would keep their old contents.
 * Results:
 *	0, or the errno of a file whose data could not be written (for
 *	instance a file system that allocates at write-back and found itself
 *	full).
 * Side effects:
 *	Waits for the disk.
 */
int FlushFiles(WiperState &state)
{
    int failure = 0;
    for (WiperFile *file = state.files.get(); file != nullptr; file = file->next.get()) {
        FsCall call(state);
        if (fdatasync(file->handle.fd) != 0 && failure == 0) {
            failure = errno;
        }
    }
    return failure;
}

/*
 * Slack --
 *	What the space-back check forgives (WIPER_SLACK_BYTES): 1 MiB and a
 *	few blocks for each wiper file, however much was written.
 * Results:
 *	The bytes, saturated.
 */
uint64_t Slack(const WiperState &state)
{
    uint64_t perFile = Bytes(WIPER_SLACK_BLOCKS * state.filesMade, state.blockSize);
    return perFile > UINT64_MAX - WIPER_SLACK_BYTES ? UINT64_MAX : WIPER_SLACK_BYTES + perFile;
}

/*
 * SpaceCameBack --
 *	Whether closing the wiper files gave their space back: the free space
 *	is back to what it was at the first step, or it grew by what was
 *	written, each short by at most the slack (Slack). The second figure
 *	holds when other programs took space meanwhile.
 * Results:
 *	True when the space came back, or nothing was written.
 * Side effects:
 *	Waits up to WIPER_SPACE_BACK_MS for it.
 */
bool SpaceCameBack(WiperState &state, uint64_t beforeClose)
{
    if (!state.measured || state.written == 0) {
        return true;
    }
    uint64_t slack = Slack(state);
    uint64_t atStart = state.startFree > slack ? state.startFree - slack : 0;
    uint64_t grown = state.written > slack ? state.written - slack : 0;
    for (int waited = 0;; waited += 10) {
        NativeFsStats stats;
        bool read;
        {
            FsCall call(state);
            read = Native_StatFs(state.folder.Get(), stats);
        }
        if (read) {
            uint64_t free = AllFreeBytes(stats);
            if (free >= atStart || (free > beforeClose && free - beforeClose >= grown)) {
                return true;
            }
        }
        if (waited >= WIPER_SPACE_BACK_MS) {
            return false;
        }
        struct timespec pause = {0, WIPER_SPACE_POLL_MS * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

/*
 * Finish --
 *	The end of the work: the zeros on the disk, the files closed, and the
 *	space back.
 * Results:
 *	100, or the step error that says what went wrong.
 * Side effects:
 *	Closes every wiper file.
 */
WiperStepResult Finish(WiperState &state)
{
    if (int error = FlushFiles(state); error != 0) {
        return Fail(state, WithReason(WIPER_WRITE_ERROR, error));
    }
    NativeFsStats stats;
    uint64_t beforeClose;
    {
        FsCall call(state);
        beforeClose = Native_StatFs(state.folder.Get(), stats) ? AllFreeBytes(stats) : 0;
    }
    Wiper_CloseFiles(state);
    if (!SpaceCameBack(state, beforeClose)) {
        return Fail(state, WIPER_SPACE_ERROR);
    }
    WiperStepResult result;
    result.progress = 100;
    return result;
}

} // namespace

/*
 * Wiper_NameFile --
 *	Writes the name of wiper file number n into file.name: the mount
 *	point, "/", "wiper" and n, so "//wiper0" under "/".
 * Results:
 *	None.
 * Side effects:
 *	A name that does not fit stops the program; the partition list holds
 *	no mount point longer than NATIVE_MAX_MOUNT_POINT, for which the
 *	field has room, so no mount table can reach the stop.
 */
void Wiper_NameFile(WiperFile &file, const char *mountPoint, uint32_t n)
{
    int length = std::snprintf(file.name, sizeof file.name, "%s%swiper%d", mountPoint, "/",
                               static_cast<int>(n));
    if (length < 0 || static_cast<size_t>(length) >= sizeof file.name) {
        std::fputs("NATIVE_MAX_PATH is too small\n", stderr);
        ET_ASSERT(false);
    }
}

/*
 * WiperState::~WiperState --
 *	Releases what the state owns.
 * Results:
 *	None.
 * Side effects:
 *	Closes the wiper files (their blocks go back to the file system),
 *	ends the mount watch and closes the pinned folder.
 */
WiperState::~WiperState()
{
    Wiper_CloseFiles(*this);
    Native_EndWatch(watch);
}

/*
 * Wiper_Figures --
 *	The arithmetic of a step. The super user counts the blocks reserved
 *	for it too, anybody else only those available to ordinary users. A
 *	negative count (a file system filled into its reserve) counts as no
 *	free space, so the work ends instead of writing into a full file
 *	system; a total of 0 gives progress 0. Byte counts that do not fit in
 *	64 bits saturate; the progress is exact whatever the sizes.
 * Results:
 *	The free and total bytes, whether the work is finished, and the
 *	progress 99 - floor(99 * free / total).
 */
WiperFigures Wiper_Figures(const NativeFsStats &stats, bool superUser)
{
    int64_t count = superUser ? stats.freeBlocks : stats.availableBlocks;
    uint64_t blockSize = stats.blockSize > 0 ? static_cast<uint64_t>(stats.blockSize) : 0;
    uint64_t freeBlocks = count > 0 ? static_cast<uint64_t>(count) : 0;
    uint64_t blocks = stats.blocks > 0 ? static_cast<uint64_t>(stats.blocks) : 0;

    WiperFigures figures;
    figures.freeBytes = Bytes(freeBlocks, blockSize);
    figures.totalBytes = Bytes(blocks, blockSize);
    figures.finished = figures.freeBytes <= WIPER_FREE_MARGIN;
    /* Figures that make no sense (no total, more free than total) give
     * progress 0 rather than a division by zero or a wrapped number. */
    uint64_t emptiness = 99;
    if (figures.totalBytes > 0 && figures.freeBytes <= figures.totalBytes) {
        emptiness = ScaledFloor(99, figures.freeBytes, figures.totalBytes);
    }
    figures.progress = static_cast<uint32_t>(99 - emptiness);
    return figures;
}

/*
 * Wiper_Start --
 *	Makes the state for wiping partition, for the process's effective
 *	user, and pins the partition's mount point: opens its folder and
 *	checks that it holds the file system that was listed. A pin that
 *	fails is not an error here; the first step reports it.
 * Results:
 *	The state, or nullptr when it cannot be allocated.
 * Side effects:
 *	Opens the mount point's folder, which the state owns.
 */
std::unique_ptr<WiperState> Wiper_Start(const Partition &partition)
{
    std::unique_ptr<WiperState> state;
    try {
        state = std::make_unique<WiperState>();
        state->mountPoint = partition.mountPoint;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    state->identity = partition.identity;
    state->euid = geteuid();
    /* A real folder descriptor (not O_PATH): openat and fstatvfs need
     * one. A folder that does not hold the listed file system is not
     * kept, and the first step says so. */
    state->folder.Reset(open(partition.mountPoint, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (state->folder.Valid() && !StillMounted(*state)) {
        state->folder.Reset();
    }
    return state;
}

/*
 * Wiper_Step --
 *	One bounded step: the check that the listed file system is still
 *	mounted at the mount point, its figures, then either the creation of
 *	one wiper file or up to WIPER_WRITES_PER_STEP writes of zeros into
 *	the newest. A write refused because the file system is full ends the
 *	work as done.
 * Results:
 *	The progress (figures taken before this step's writes), 100 when the
 *	work is finished and the free space is back, or a step error.
 * Side effects:
 *	Creates and fills wiper files. When the result has Ended(), every
 *	wiper file is already closed and the caller only frees the state.
 */
WiperStepResult Wiper_Step(WiperState &state)
{
    if (!StillMounted(state)) {
        return Fail(state, WIPER_MOUNT_ERROR);
    }
    NativeFsStats stats;
    bool read;
    {
        FsCall call(state);
        read = Native_StatFs(state.folder.Get(), stats);
    }
    if (!read) {
        return Fail(state, WithReason(WIPER_STATFS_ERROR, errno));
    }
    if (!state.measured) {
        state.startFree = AllFreeBytes(stats);
        state.blockSize = stats.blockSize > 0 ? static_cast<uint64_t>(stats.blockSize) : 0;
        state.measured = true;
    }
    /* A file system that takes more than its free space at the start and
     * one step (a compressing one, or one whose free figure never falls)
     * would be written to for ever. */
    if (state.written > state.startFree &&
        state.written - state.startFree > uint64_t{WIPER_WRITES_PER_STEP} * WIPER_CHUNK_SIZE) {
        return Fail(state, WIPER_UNTAKEN_ERROR);
    }
    WiperFigures figures = Wiper_Figures(stats, state.euid == 0);
    if (figures.finished) {
        return Finish(state);
    }
    if (state.phase == 0) {
        std::string error = CreateFile(state);
        if (!error.empty()) {
            return Fail(state, std::move(error));
        }
    } else if (state.phase == 1) {
        switch (WriteZeros(state)) {
        case WriteOutcome::Written: break;
        case WriteOutcome::Full: return Finish(state);
        case WriteOutcome::Failed: return Fail(state, WithReason(WIPER_WRITE_ERROR, errno));
        }
    } else {
        std::fprintf(stderr, "state is %u\n", state.phase);
        ET_ASSERT(false);
    }
    WiperStepResult result;
    result.progress = figures.progress;
    return result;
}

/*
 * Wiper_CloseFiles --
 *	Closes every wiper file of a state, newest first, and frees the
 *	records.
 * Results:
 *	None.
 * Side effects:
 *	The files' blocks go back to the file system, zeroed.
 */
void Wiper_CloseFiles(WiperState &state)
{
    while (state.files) {
        std::unique_ptr<WiperFile> file = std::move(state.files);
        state.files = std::move(file->next);
        FsCall call(state);
        File_Close(file->handle);
    }
}

/*
 * Wiper_NowMs --
 *	The monotonic clock in milliseconds, modulo 2^32, 0 taken as 1.
 * Results:
 *	The milliseconds.
 */
uint32_t Wiper_NowMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto ms = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                                    static_cast<uint64_t>(now.tv_nsec) / 1000000);
    return ms == 0 ? 1 : ms;
}
