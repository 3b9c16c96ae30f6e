/*
 * Wiper.cpp --
 *
 *	The wiper engine: state, steps and release.
 */

#include "toolbox/common/Wiper.h"

#include <cstdio>
#include <new>
#include <unistd.h>

#include "embed/Diagnostics.h"

namespace {

/* The step errors; the Shrink panel recognises "error.create" exactly. */
const char STATFS_ERROR[] = "Unable to statfs() the mount point";
const char MEMORY_ERROR[] = "Not enough memory";
const char CREATE_ERROR[] = "error.create";
const char WRITE_ERROR[] = "Unable to write to a wiper file";

/*
 * Fail --
 *	Ends the work with a step error.
 * Results:
 *	The error as a step result.
 * Side effects:
 *	Closes every wiper file.
 */
WiperStepResult Fail(WiperState &state, const char *error)
{
    Wiper_CloseFiles(state);
    return WiperStepResult{0, error};
}

/*
 * CreateFile --
 *	Creates the next nameless wiper file, skipping numbers whose name is
 *	already taken; a number is used up even when its name exists.
 * Results:
 *	nullptr on success (the file is the new head, phase 1), else the step
 *	error.
 */
const char *CreateFile(WiperState &state)
{
    std::unique_ptr<WiperFile> file;
    try {
        file = std::make_unique<WiperFile>();
    } catch (const std::bad_alloc &) {
        return MEMORY_ERROR;
    }
    File_Invalidate(file->handle);
    FileResult result;
    do {
        Wiper_NameFile(*file, state.partition->mountPoint, state.nextFileNumber++);
        result = File_Open(file->handle, file->name, FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN,
                           CREATE_NEW);
    } while (result == FILE_EXISTS);
    if (result != FILE_SUCCESS) {
        return CREATE_ERROR;
    }
    file->written = 0;
    file->next = std::move(state.files);
    state.files = std::move(file);
    state.phase = 1;
    return nullptr;
}

/*
 * WriteZeros --
 *	Up to WIPER_WRITES_PER_STEP chunks of zeros into the newest file; a
 *	file found at WIPER_FILE_LIMIT gets none, and the next step starts
 *	another.
 * Results:
 *	nullptr, or the step error of a failed write.
 */
const char *WriteZeros(WiperState &state)
{
    WiperFile &head = *state.files;
    for (uint32_t i = 0; i < WIPER_WRITES_PER_STEP; i++) {
        if (head.written >= WIPER_FILE_LIMIT) {
            state.phase = 0;
            break;
        }
        if (File_Write(head.handle, state.buffer.data(), WIPER_CHUNK_SIZE) != FILE_SUCCESS) {
            return WRITE_ERROR;
        }
        head.written += WIPER_CHUNK_SIZE;
    }
    return nullptr;
}

/*
 * FlushFiles --
 *	Waits until the zeros of every wiper file are on the disk. Without
 *	it the work would be lost: a file system drops the pages of a
 *	nameless file that were not yet written when the file is closed, so
 *	the blocks would keep their old contents.
 * Results:
 *	False when a file's data could not be written (for instance a file
 *	system that allocates at write-back and found itself full).
 */
bool FlushFiles(WiperState &state)
{
    bool flushed = true;
    for (WiperFile *file = state.files.get(); file != nullptr; file = file->next.get()) {
        if (fdatasync(file->handle.fd) != 0) {
            flushed = false;
        }
    }
    return flushed;
}

} // namespace

void Wiper_NameFile(WiperFile &file, const char *mountPoint, uint32_t n)
{
    int length = std::snprintf(file.name, sizeof file.name, "%s%swiper%d", mountPoint, "/",
                               static_cast<int>(n));
    if (length < 0 || static_cast<size_t>(length) >= sizeof file.name) {
        std::fputs("NATIVE_MAX_PATH is too small\n", stderr);
        ET_ASSERT(false);
    }
}

WiperState::~WiperState()
{
    Wiper_CloseFiles(*this);
}

WiperFigures Wiper_Figures(const NativeFsStats &stats, bool superUser)
{
    int64_t count = superUser ? stats.freeBlocks : stats.availableBlocks;
    uint64_t blockSize = stats.blockSize > 0 ? static_cast<uint64_t>(stats.blockSize) : 0;
    uint64_t freeBlocks = count > 0 ? static_cast<uint64_t>(count) : 0;
    uint64_t blocks = stats.blocks > 0 ? static_cast<uint64_t>(stats.blocks) : 0;

    WiperFigures figures;
    figures.freeBytes = freeBlocks * blockSize;
    figures.totalBytes = blocks * blockSize;
    figures.finished = figures.freeBytes <= WIPER_FREE_MARGIN;
    /* Figures that make no sense (no total, more free than total) give
     * progress 0 rather than a division by zero or a wrapped number. */
    uint64_t emptiness = 99;
    if (figures.totalBytes > 0 && figures.freeBytes <= figures.totalBytes) {
        emptiness = 99 * figures.freeBytes / figures.totalBytes;
    }
    figures.progress = static_cast<uint32_t>(99 - emptiness);
    return figures;
}

std::unique_ptr<WiperState> Wiper_Start(const Partition &partition)
{
    std::unique_ptr<WiperState> state;
    try {
        state = std::make_unique<WiperState>();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    state->partition = &partition;
    state->euid = geteuid();
    return state;
}

WiperStepResult Wiper_Step(WiperState &state)
{
    NativeFsStats stats;
    if (!Native_StatFs(state.partition->mountPoint, stats)) {
        return Fail(state, STATFS_ERROR);
    }
    WiperFigures figures = Wiper_Figures(stats, state.euid == 0);
    if (figures.finished) {
        if (!FlushFiles(state)) {
            return Fail(state, WRITE_ERROR);
        }
        Wiper_CloseFiles(state);
        return WiperStepResult{100, nullptr};
    }
    const char *error = nullptr;
    if (state.phase == 0) {
        error = CreateFile(state);
    } else if (state.phase == 1) {
        error = WriteZeros(state);
    } else {
        std::fprintf(stderr, "state is %u\n", state.phase);
        ET_ASSERT(false);
    }
    if (error != nullptr) {
        return Fail(state, error);
    }
    return WiperStepResult{figures.progress, nullptr};
}

void Wiper_CloseFiles(WiperState &state)
{
    while (state.files) {
        std::unique_ptr<WiperFile> file = std::move(state.files);
        state.files = std::move(file->next);
        File_Close(file->handle);
    }
}
