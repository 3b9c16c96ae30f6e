/*
 * NativePlatform.h --
 *
 *	The platform interface of disk shrinking: what the one platform
 *	module of the build (FreeBSD/nativeBSD on the guest, Linux/nativeLinux
 *	on our development machines) gives the common code. The mount table
 *	in FreeBSD's vocabulary, the identity of a mounted file system, the
 *	statistics of a pinned folder's file system, whether that file system
 *	is still mounted, and the write-behind of a long write.
 */

#ifndef ORLITH_TOOLBOX_NATIVEPLATFORM_H
#define ORLITH_TOOLBOX_NATIVEPLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/* The longest mount point of the platform, terminating zero included:
 * FreeBSD's f_mntonname holds MNAMELEN (1024) bytes; Linux paths are
 * PATH_MAX (4096) bytes. A mount point that does not fit is listed as
 * unsupported. */
#if defined(__FreeBSD__)
inline constexpr size_t NATIVE_MAX_MOUNT_POINT = 1024;
#else
inline constexpr size_t NATIVE_MAX_MOUNT_POINT = 4096;
#endif

/* Size of every path field of disk shrinking, terminating zero included:
 * the longest mount point and a wiper file's name after it ("/wiper" and
 * a number of up to 11 characters). */
inline constexpr size_t NATIVE_MAX_PATH = NATIVE_MAX_MOUNT_POINT + sizeof "/wiper-2147483648" - 1;

/* Who a mounted file system is, as the platform's mount table tells it
 * without asking the file system: on Linux the device number that its
 * files show as st_dev, on FreeBSD its file-system id (f_fsid). */
struct NativeFsIdentity {
    uint64_t device = 0;
    int32_t fsid[2] = {0, 0};

    bool operator==(const NativeFsIdentity &) const = default;
};

/* Mount flags the classification looks at, with FreeBSD's values. */
inline constexpr uint64_t PARTITION_MOUNT_RDONLY = 0x1;
inline constexpr uint64_t PARTITION_MOUNT_LOCAL = 0x1000;

/* One entry of the platform's mount table, in the platform's vocabulary
 * (FreeBSD's type names: "ufs", "ext2fs", "msdos", "ntfs", "procfs", ...). */
struct MountEntry {
    uint64_t flags = 0;
    std::string typeName;
    std::string mountPoint;
    NativeFsIdentity identity = {};
};

/* The figures of statfs that the wiper engine needs. Counts are signed, as
 * a file system filled into its reserve reports a negative count of blocks
 * available to ordinary users. */
struct NativeFsStats {
    int64_t blockSize;
    int64_t blocks;
    int64_t freeBlocks;      /* free, the super user's reserve included */
    int64_t availableBlocks; /* free for an ordinary user */
};

/*
 * Native_ReadMountTable --
 *	Reads the platform's table of mounted file systems, without waiting
 *	for file systems to refresh their statistics.
 * Results:
 *	False when the table cannot be read; entries in the table's order.
 */
bool Native_ReadMountTable(std::vector<MountEntry> &entries);

/*
 * Native_StatFs --
 *	Reads the statistics of the file system that holds the open folder
 *	fd (fstatvfs, fstatfs), so that they are those of the file system
 *	pinned, whatever is mounted on its path by now.
 * Results:
 *	False, with errno, when they cannot be read.
 */
bool Native_StatFs(int fd, NativeFsStats &stats);

/* What Native_IsMountedAt keeps between calls, so that a look costs
 * little while the mount table does not change. Owned by one wiper
 * state; Native_EndWatch releases it. */
struct NativeMountWatch {
    int fd = -1;         /* Linux: /proc/self/mountinfo, polled for changes */
    bool listed = false; /* the answer of the last full look */
    bool looked = false; /* whether there was one */
};

/*
 * Native_IsMountedAt --
 *	Whether the open folder fd is on the file system of identity, and
 *	that file system is still in the mount table at mountPoint.
 * Results:
 *	True when both hold.
 * Side effects:
 *	May open or re-read the mount table into watch.
 */
bool Native_IsMountedAt(NativeMountWatch &watch, int fd, const char *mountPoint,
                        const NativeFsIdentity &identity);

/*
 * Native_EndWatch --
 *	Releases what a watch holds; it may be used again afterwards.
 */
void Native_EndWatch(NativeMountWatch &watch);

/*
 * Native_WriteBehind --
 *	Starts writing the range [offset, offset + length) of an open file to
 *	the disk without waiting for it, and waits until the range written
 *	before it, [offset - length, offset), is on the disk. Called after
 *	each stretch of a long write, it keeps the unwritten data of the file
 *	to about two stretches, so that a final flush takes moments instead of
 *	the time to write everything at once. Where the platform has no such
 *	call it does nothing, and the final flush writes all.
 * Results:
 *	None; a failure shows in the final flush.
 */
void Native_WriteBehind(int fd, int64_t offset, int64_t length);

#endif
