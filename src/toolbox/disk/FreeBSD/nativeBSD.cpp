/*
 * nativeBSD.cpp --
 *
 *	Mount table and file-system statistics on FreeBSD.
 */

#include "toolbox/disk/FreeBSD/nativeBSD.h"

#include <cstring>
#include <string>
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

/* The identity of the file system of a record: its file-system id, which
 * reads zero for a user without PRIV_VFS_GENERATION (anyone but root), its
 * type and what it was mounted from. */
NativeFsIdentity IdentityOf(const struct statfs &record)
{
    NativeFsIdentity identity;
    identity.fsid[0] = record.f_fsid.val[0];
    identity.fsid[1] = record.f_fsid.val[1];
    identity.typeName = FieldText(record.f_fstypename);
    identity.mountFrom = FieldText(record.f_mntfromname);
    return identity;
}

/*
 * IsLocal --
 *	Whether a record is of a local file system. A FUSE mount (type
 *	"fusefs" or "fusefs.SUBTYPE") is not marked MNT_LOCAL, whatever its
 *	daemon reads; one mounted from a disk device (/dev/..., not FUSE's own
 *	/dev/fuse) is local all the same.
 */
bool IsLocal(const struct statfs &record)
{
    if (record.f_flags & MNT_LOCAL) {
        return true;
    }
    std::string type = FieldText(record.f_fstypename);
    std::string from = FieldText(record.f_mntfromname);
    return (type == "fusefs" || type.starts_with("fusefs.")) && from.starts_with("/dev/") &&
           from != "/dev/fuse";
}

/*
 * MarkCovered --
 *	Marks the entries that a later mount covers: one on the same folder
 *	or on a folder that holds the mount point. The mount list is in the
 *	order of mounting, the last mount at a place being the one its path
 *	leads to.
 */
void MarkCovered(std::vector<MountEntry> &entries)
{
    for (size_t i = 0; i < entries.size(); i++) {
        for (size_t later = i + 1; later < entries.size() && !entries[i].covered; later++) {
            entries[i].covered =
                Native_MountHides(entries[later].mountPoint, entries[i].mountPoint);
        }
    }
}

} // namespace

/*
 * Native_ReadMountTable --
 *	Reads the mounted file systems with getmntinfo, MNT_NOWAIT, so that a
 *	file system that does not answer cannot hold the toolbox up; the
 *	flags, names and file-system id of a record do not need a refresh.
 *	A FUSE mount from a disk device counts as local (IsLocal); an entry
 *	that a later one covers is marked so.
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
        if (IsLocal(record)) {
            entry.flags |= PARTITION_MOUNT_LOCAL;
        }
        entry.typeName = FieldText(record.f_fstypename);
        entry.mountPoint = FieldText(record.f_mntonname);
        entry.identity = IdentityOf(record);
        entries.push_back(std::move(entry));
    }
    MarkCovered(entries);
    return true;
}

/*
 * Native_StampMountTable --
 *	Keeps the mount table as it is now. FreeBSD gives no counter of
 *	changes to the mount list, so a later look compares the table.
 * Results:
 *	None.
 * Side effects:
 *	None; a table that cannot be read is taken as changed.
 */
void Native_StampMountTable(NativeMountStamp &stamp)
{
    stamp = NativeMountStamp{};
    stamp.changed = !Native_ReadMountTable(stamp.entries);
}

/*
 * Native_MountTableChanged --
 *	Whether the mount table differs from the stamp's: its entries read
 *	again (getmntinfo, MNT_NOWAIT: the kernel's list, no file system
 *	asked) and compared.
 * Results:
 *	True once a difference has been seen, or the table could not be read.
 * Side effects:
 *	None.
 */
bool Native_MountTableChanged(NativeMountStamp &stamp)
{
    if (!stamp.changed) {
        std::vector<MountEntry> now;
        stamp.changed = !Native_ReadMountTable(now) || now != stamp.entries;
    }
    return stamp.changed;
}

/*
 * Native_EndStamp --
 *	Releases what a stamp holds; it may be taken again afterwards.
 * Results:
 *	None.
 */
void Native_EndStamp(NativeMountStamp &stamp)
{
    stamp = NativeMountStamp{};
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
 *	file-system id, type and source, and be mounted on mountPoint. For
 *	an ordinary user every id reads zero, so the type and the source are
 *	what tell another file system mounted on the same folder apart. A
 *	file system unmounted by force fails fstatfs. No watch is needed.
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
