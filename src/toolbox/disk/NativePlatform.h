/*
 * NativePlatform.h --
 *
 *	The platform interface of disk shrinking: what the one platform
 *	module of the build (FreeBSD/nativeBSD on the guest, Linux/nativeLinux
 *	on our development machines) gives the common code. The mount table
 *	in FreeBSD's vocabulary, the identity of a mounted file system, a
 *	cheap look whether the table has changed, the statistics of a pinned
 *	folder's file system, whether that file system is still mounted, and
 *	the write-behind of a long write.
 */

#ifndef ORLITH_TOOLBOX_NATIVEPLATFORM_H
#define ORLITH_TOOLBOX_NATIVEPLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
 * files show as st_dev; on FreeBSD its file-system id (f_fsid), its type
 * (f_fstypename) and what it was mounted from (f_mntfromname), since an
 * ordinary user's f_fsid reads zero. */
struct NativeFsIdentity {
    uint64_t device = 0;
    int32_t fsid[2] = {0, 0};
    std::string typeName;
    std::string mountFrom;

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
    bool covered = false; /* a later mount hides it: its path leads elsewhere */

    bool operator==(const MountEntry &) const = default;
};

/* Whether a mount at folder hides what is mounted at path: path is the
 * folder itself or lies inside it. */
inline bool Native_MountHides(std::string_view folder, std::string_view path)
{
    if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) {
        return false;
    }
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

/* The figures of statfs that the wiper engine needs. Counts are signed, as
 * a file system filled into its reserve reports a negative count of blocks
 * available to ordinary users. */
struct NativeFsStats {
    int64_t blockSize;
    int64_t blocks;
    int64_t freeBlocks;      /* free, the super user's reserve included */
    int64_t availableBlocks; /* free for an ordinary user */
};

/* Reads the mount table, in its order, without waiting for any file
 * system. */
bool Native_ReadMountTable(std::vector<MountEntry> &entries);

/* What a partition list keeps of the mount table it was made from, so
 * that a look whether the table has changed since costs little. Owned by
 * one list; Native_EndStamp releases it. */
struct NativeMountStamp {
    int fd = -1;                     /* Linux: /proc/self/mountinfo, polled */
    std::vector<MountEntry> entries; /* FreeBSD: the table as it was */
    bool changed = false;            /* a change has been seen */
};

/* Takes the stamp of the mount table; called before the table is read
 * for a list, so that no change after the read goes unseen. */
void Native_StampMountTable(NativeMountStamp &stamp);

/* Whether the mount table has changed since the stamp was taken. */
bool Native_MountTableChanged(NativeMountStamp &stamp);

/* Releases what a stamp holds. */
void Native_EndStamp(NativeMountStamp &stamp);

/* Reads the statistics of the file system that holds the open folder fd. */
bool Native_StatFs(int fd, NativeFsStats &stats);

/* What Native_IsMountedAt keeps between calls, so that a look costs
 * little while the mount table does not change. Owned by one wiper
 * state; Native_EndWatch releases it. */
struct NativeMountWatch {
    int fd = -1;         /* Linux: /proc/self/mountinfo, polled for changes */
    bool listed = false; /* the answer of the last full look */
    bool looked = false; /* whether there was one */
};

/* Whether the open folder fd is on the file system of identity, still
 * mounted at mountPoint. */
bool Native_IsMountedAt(NativeMountWatch &watch, int fd, const char *mountPoint,
                        const NativeFsIdentity &identity);

/* Releases what a watch holds. */
void Native_EndWatch(NativeMountWatch &watch);

/* Starts the write-back of a stretch of a long write and waits for the
 * one before it, where the platform can. */
void Native_WriteBehind(int fd, int64_t offset, int64_t length);

#endif
