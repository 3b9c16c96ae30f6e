/*
 * Wiper.h --
 *
 *	The wiper engine: fills the free space of one mounted file system with
 *	zeros, written into wiper files that have no name in any directory,
 *	and when the free space has dropped to a fixed margin closes them all,
 *	which hands the zeroed blocks back to the file system. The work is cut
 *	into short steps so that the Shrink panel can show progress and cancel
 *	between them.
 *
 *	The engine is common code: it reads the file system's figures only
 *	through Native_StatFs of the platform module, and the arithmetic of a
 *	step is a plain function of those figures.
 *
 *	Ownership: a WiperState owns its wiper files and closes them when it
 *	is destroyed; it refers to a partition record that it does not own,
 *	so the partition list must outlive the state. One thread.
 */

#ifndef ORLITH_TOOLBOX_WIPER_H
#define ORLITH_TOOLBOX_WIPER_H

#include <array>
#include <cstdint>
#include <memory>
#include <sys/types.h>

#include "lib/file/fileIOPosix.h"
#include "toolbox/common/Partition.h"

/* Size of one write, and of the zero buffer. */
inline constexpr uint32_t WIPER_CHUNK_SIZE = 65536;
/* Most writes in one step: at most 2 MiB a step. */
inline constexpr uint32_t WIPER_WRITES_PER_STEP = 32;
/* A wiper file of this size receives no more data; the next one starts. */
inline constexpr uint64_t WIPER_FILE_LIMIT = uint64_t{1} << 31;
/* When the free space is at most this (22 MiB), the work is finished. */
inline constexpr uint64_t WIPER_FREE_MARGIN = 0x1600000;

/* One nameless file being filled with zeros. */
struct WiperFile {
    char name[NATIVE_MAX_PATH]; /* the path it was created under */
    FileHandle handle;
    uint64_t written;
    std::unique_ptr<WiperFile> next; /* the next older file */
};

/* The wiping of one partition. */
struct WiperState {
    uint32_t phase = 0; /* 0: the next step creates a file; 1: it writes */
    const Partition *partition = nullptr;
    std::unique_ptr<WiperFile> files; /* newest first */
    uint32_t nextFileNumber = 0;
    std::array<unsigned char, WIPER_CHUNK_SIZE> buffer{}; /* zeros, never changed */
    uid_t euid = 0;

    WiperState() = default;
    WiperState(const WiperState &) = delete;
    WiperState &operator=(const WiperState &) = delete;
    ~WiperState();
};

/* What the figures of one statfs say about the work. */
struct WiperFigures {
    uint64_t freeBytes;
    uint64_t totalBytes;
    bool finished;     /* freeBytes at most WIPER_FREE_MARGIN */
    uint32_t progress; /* 0 to 99: how full the file system is */
};

/* The outcome of one step: progress 0 to 100, or an error message. */
struct WiperStepResult {
    uint32_t progress;
    const char *error; /* nullptr, or the constant text of a step error */

    /* True when the state is spent: finished (100) or failed. */
    bool Ended() const { return error != nullptr || progress == 100; }
};

/*
 * Wiper_Figures --
 *	The arithmetic of a step. The super user counts the blocks reserved
 *	for it too, anybody else only those available to ordinary users. A
 *	negative count (a file system filled into its reserve) counts as no
 *	free space, so the work ends instead of writing into a full file
 *	system; a total of 0 gives progress 0.
 * Results:
 *	The free and total bytes, whether the work is finished, and the
 *	progress 99 - floor(99 * free / total).
 */
WiperFigures Wiper_Figures(const NativeFsStats &stats, bool superUser);

/*
 * Wiper_Start --
 *	Makes the state for wiping partition, for the process's effective
 *	user. Touches no file.
 * Results:
 *	The state, or nullptr when it cannot be allocated.
 */
std::unique_ptr<WiperState> Wiper_Start(const Partition &partition);

/*
 * Wiper_Step --
 *	One bounded step: one statfs, then either the creation of one wiper
 *	file or up to WIPER_WRITES_PER_STEP writes of zeros into the newest.
 * Results:
 *	The progress (figures taken before this step's writes), 100 when the
 *	work is finished, or a step error.
 * Side effects:
 *	When the result has Ended(), every wiper file is already closed and
 *	the caller only frees the state.
 */
WiperStepResult Wiper_Step(WiperState &state);

/*
 * Wiper_NameFile --
 *	Writes the name of wiper file number n into file.name: the mount
 *	point, "/", "wiper" and n, so "//wiper0" under "/".
 * Side effects:
 *	A name that does not fit stops the program; a mount point has at most
 *	89 characters on the guest, so it always fits there.
 */
void Wiper_NameFile(WiperFile &file, const char *mountPoint, uint32_t n);

/*
 * Wiper_CloseFiles --
 *	Closes every wiper file, newest first, and frees the records; their
 *	blocks go back to the file system, zeroed.
 */
void Wiper_CloseFiles(WiperState &state);

#endif
