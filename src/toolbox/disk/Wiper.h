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
 *	A preparation writes only into the file system that was listed: the
 *	state pins the mount point's folder with a descriptor when it is
 *	made, creates its files in that folder (openat, unlinkat), reads the
 *	figures of that folder's file system, and checks at every step that
 *	the listed file system is still the one mounted at the mount point.
 *	After the last step the free space must be back to what it was at
 *	the first, or the preparation failed.
 *
 *	The engine is common code: it reads the file system's figures and the
 *	mount table only through the platform module, and the arithmetic of a
 *	step is a plain function of those figures.
 *
 *	The engine never runs on the window's thread: a worker process
 *	(WiperWorker) makes the state and runs the steps, since a file system
 *	may take any time to answer a call, or none.
 *
 *	Ownership: a WiperState owns its wiper files, the pinned folder's
 *	descriptor and its copy of the partition's mount point and identity,
 *	and releases them when it is destroyed. One thread.
 */

#ifndef ORLITH_TOOLBOX_WIPER_H
#define ORLITH_TOOLBOX_WIPER_H

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "lib/fd/UniqueFd.h"
#include "lib/file/fileIOPosix.h"
#include "toolbox/disk/Partition.h"

/* Size of one write, and of the zero buffer. */
inline constexpr uint32_t WIPER_CHUNK_SIZE = 65536;
/* Most writes in one step: at most 2 MiB a step. */
inline constexpr uint32_t WIPER_WRITES_PER_STEP = 32;
/* A wiper file of this size receives no more data; the next one starts. */
inline constexpr uint64_t WIPER_FILE_LIMIT = uint64_t{1} << 31;
/* When the free space is at most this (22 MiB), the work is finished. */
inline constexpr uint64_t WIPER_FREE_MARGIN = 0x1600000;
/* How long the last step waits for the file system to count the space of
 * the closed wiper files as free again (a FUSE daemon frees it a moment
 * after the close). The wait holds only the worker, not the window. */
inline constexpr int WIPER_SPACE_BACK_MS = 5000;

/* The pause between two looks at the free space while it comes back. */
inline constexpr long WIPER_SPACE_POLL_MS = 10;
/* What the space-back check forgives: a file system may keep for its own
 * records a little of what the wiper files took, and never give it back.
 * ext2/3/4 free every block of a closed nameless file at once, indirect
 * and extent blocks included, and FreeBSD's UFS counts the blocks that
 * soft updates has still to free as free already; what stays is a block
 * of the mount point's folder that grew for a wiper file's name (folders
 * do not shrink), on FAT a cluster of it. NTFS keeps what its file table
 * ($MFT and its bitmap) grew by for the files' records, a few clusters a
 * file at most. So 1 MiB for the file system, and WIPER_SLACK_BLOCKS
 * blocks for each wiper file made. */
inline constexpr uint64_t WIPER_SLACK_BYTES = uint64_t{1} << 20;
inline constexpr uint64_t WIPER_SLACK_BLOCKS = 4;

/* One nameless file being filled with zeros. */
struct WiperFile {
    char name[NATIVE_MAX_PATH]; /* the path it was created under */
    FileHandle handle;
    uint64_t written;
    std::unique_ptr<WiperFile> next; /* the next older file */
};

/* The wiping of one partition. */
struct WiperState {
    uint32_t phase = 0;        /* 0: the next step creates a file; 1: it writes */
    std::string mountPoint;    /* the partition's, copied */
    NativeFsIdentity identity; /* the file system listed there */
    UniqueFd folder; /* the mount point's folder, pinned at Wiper_Start; none: not pinned */
    NativeMountWatch watch;
    std::unique_ptr<WiperFile> files; /* newest first */
    uint32_t nextFileNumber = 0;
    std::array<unsigned char, WIPER_CHUNK_SIZE> buffer{}; /* zeros, never changed */
    uid_t euid = 0;
    bool measured = false;  /* startFree holds the first step's figure */
    uint64_t startFree = 0; /* free bytes, the reserve included, at the first step */
    uint64_t written = 0;   /* bytes of zeros written in all */
    uint64_t blockSize = 0; /* the file system's, at the first step */
    uint32_t filesMade = 0; /* wiper files created */
    /* Where the engine marks the file-system call it is in: the monotonic
     * clock's milliseconds (never 0) at the call's start, 0 between
     * calls; nullptr: no mark. Read by the window's side of a worker. */
    std::atomic<uint32_t> *waitingSince = nullptr;
    /* Asked before each write: false ends the step at once, so that a
     * cancel is seen within one write, not one step. Empty: always go on. */
    std::function<bool()> wanted;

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
    uint32_t progress = 0;
    std::string error; /* empty, or the text of a step error */

    /* True when the state is spent: finished (100) or failed. */
    bool Ended() const { return !error.empty() || progress == 100; }
};

/* The step errors. Those of a failed system call are followed by ": " and
 * the system's reason ("No space left on device"). */
extern const char WIPER_STATFS_ERROR[];
extern const char WIPER_MEMORY_ERROR[];
extern const char WIPER_CREATE_ERROR[];  /* no right to create: the panel explains */
extern const char WIPER_CREATE_FAILED[]; /* any other reason a file cannot be made */
extern const char WIPER_WRITE_ERROR[];
extern const char WIPER_MOUNT_ERROR[];
extern const char WIPER_SPACE_ERROR[];
extern const char WIPER_UNTAKEN_ERROR[];

/* The monotonic clock in milliseconds, modulo 2^32 and never 0: the marks
 * of waitingSince, compared across processes. */
uint32_t Wiper_NowMs();

/* The arithmetic of a step, from the figures of one statfs. */
WiperFigures Wiper_Figures(const NativeFsStats &stats, bool superUser);

/* Makes the state for wiping a partition and pins its mount point. */
std::unique_ptr<WiperState> Wiper_Start(const Partition &partition);

/* One bounded step of the work. */
WiperStepResult Wiper_Step(WiperState &state);

/* Writes the name of wiper file number n into file.name. */
void Wiper_NameFile(WiperFile &file, const char *mountPoint, uint32_t n);

/* Closes every wiper file of a state and frees the records. */
void Wiper_CloseFiles(WiperState &state);

#endif
