/*
 * nativeBSD.cpp --
 *
 *	Mount table and file-system statistics on FreeBSD.
 */

#include "toolbox/disk/FreeBSD/nativeBSD.h"

#include <cstring>
#include <sys/mount.h>
#include <sys/param.h>

/* Every mount point of the table fits in a partition record. */
static_assert(sizeof(((struct statfs *)nullptr)->f_mntonname) <= NATIVE_MAX_MOUNT_POINT);

namespace {

/* The text of a fixed-size name field, which the kernel zero-terminates
 * but which is read here without trusting that. */
template <size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

/* The identity of the file system of a record: its file-system id. */
NativeFsIdentity IdentityOf(const struct statfs &record)
{
    NativeFsIdentity identity;
    identity.fsid[0] = record.f_fsid.val[0];
    identity.fsid[1] = record.f_fsid.val[1];
    return identity;
}

} // namespace

/*
 * Native_ReadMountTable --
 *	Reads the mounted file systems with getmntinfo, MNT_NOWAIT, so that a
 *	file system that does not answer cannot hold the toolbox up; the
 *	flags, type name, mount point and file-system id of a record do not
 *	need a refresh.
 * Results:
 *	False when getmntinfo fails (it answers 0); the entries otherwise.
 * Side effects:
 *	None.
 */
bool Native_ReadMountTable(std::vector<MountEntry> &entries)
{
    struct statfs *table = nullptr;
    int count = getmntinfo(&table, MNT_NOWAIT);
    if (count <= 0 || table == nullptr) {
        return false;
    }
    entries.clear();
    entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
        const struct statfs &record = table[i];
        MountEntry entry;
        entry.flags = 0;
        if (record.f_flags & MNT_RDONLY) {
            entry.flags |= PARTITION_MOUNT_RDONLY;
        }
        if (record.f_flags & MNT_LOCAL) {
            entry.flags |= PARTITION_MOUNT_LOCAL;
        }
        entry.typeName = FieldText(record.f_fstypename);
        entry.mountPoint = FieldText(record.f_mntonname);
        entry.identity = IdentityOf(record);
        entries.push_back(std::move(entry));
    }
    return true;
}

/*
 * Native_StatFs --
 *	Reads the statistics of the file system of the open folder fd with
 *	fstatfs; its counts are in blocks of f_bsize bytes, and f_bavail is
 *	negative when the file system is filled into its reserve.
 *	They are those of the file system pinned by the folder, whatever is
 *	mounted on its path by now.
 * Results:
 *	False, with errno, when fstatfs fails.
 * Side effects:
 *	None.
 */
bool Native_StatFs(int fd, NativeFsStats &stats)
{
    struct statfs buffer;
    std::memset(&buffer, 0, sizeof buffer);
    if (fstatfs(fd, &buffer) != 0) {
        return false;
    }
    stats.blockSize = static_cast<int64_t>(buffer.f_bsize);
    stats.blocks = static_cast<int64_t>(buffer.f_blocks);
    stats.freeBlocks = static_cast<int64_t>(buffer.f_bfree);
    stats.availableBlocks = static_cast<int64_t>(buffer.f_bavail);
    return true;
}

/*
 * Native_IsMountedAt --
 *	Whether the open folder fd is on the file system of identity, and
 *	that file system is still mounted at mountPoint. fstatfs of the
 *	folder answers the mount it is on: that mount must have the listed
 *	file-system id and be mounted on mountPoint. A file system unmounted
 *	by force fails fstatfs. No watch is needed.
 * Results:
 *	True when both hold.
 * Side effects:
 *	None.
 */
bool Native_IsMountedAt(NativeMountWatch &, int fd, const char *mountPoint,
                        const NativeFsIdentity &identity)
{
    struct statfs buffer;
    std::memset(&buffer, 0, sizeof buffer);
    if (fstatfs(fd, &buffer) != 0) {
        return false;
    }
    return IdentityOf(buffer) == identity &&
           FieldText(buffer.f_mntonname) == std::string_view(mountPoint);
}

/*
 * Native_EndWatch --
 *	Releases what a watch holds (here nothing); it may be used again
 *	afterwards.
 * Results:
 *	None.
 */
void Native_EndWatch(NativeMountWatch &watch)
{
    watch = NativeMountWatch{};
}

/*
 * Native_WriteBehind --
 *	Would start the write-back of [offset, offset + length) and wait for
 *	the stretch before it. FreeBSD has no call that starts the write-back
 *	of a range without waiting for it, so it does nothing; the wiper's
 *	final flush writes everything.
 * Results:
 *	None.
 */
void Native_WriteBehind(int, int64_t, int64_t) {}
