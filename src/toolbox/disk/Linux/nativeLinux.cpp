/*
 * nativeLinux.cpp --
 *
 *	Mount table and file-system statistics on Linux.
 */

#include "toolbox/disk/Linux/nativeLinux.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "lib/fd/UniqueFd.h"

namespace {

/* Linux types that FreeBSD names differently, and the names it uses. */
struct TypeMapping {
    std::string_view linuxType;
    std::string_view mountTableName;
};

/*
 * Where the kernel has no driver of its own, FUSE drivers serve. A FUSE
 * mount shows as "fuse" or "fuseblk" (on a block device), followed by "."
 * and a subtype when its daemon names one. ntfs-3g names none: a plain
 * "fuseblk" is ntfs only when an ntfs-3g daemon serves its device, which
 * NativeLinux_ParseMountInfo asks its caller. fusefat names itself and
 * is FUSE's, not the kernel's, FAT ("fusefs.fusefat", which the
 * classification refuses). Every other FUSE mount stays unknown.
 */
const TypeMapping typeMappings[] = {
    {"ext2", "ext2fs"},
    {"ext3", "ext2fs"},
    {"ext4", "ext2fs"},
    {"vfat", "msdos"},
    {"msdos", "msdos"},
    {"fuse.fusefat", "fusefs.fusefat"},
    {"ntfs", "ntfs"},
    {"ntfs3", "ntfs"},
    {"fuseblk.ntfs", "ntfs"},
    {"fuseblk.ntfs-3g", "ntfs"},
    {"ufs", "ufs"},
    {"proc", "procfs"},
    {"swap", "swap"},
    {"zfs", "zfs"},
    {"ramfs", "tmpfs"},
    {"overlay", "unionfs"},
    {"devtmpfs", "devfs"},
    {"devpts", "devfs"},
    {"mqueue", "mqueuefs"},
    {"autofs", "autofs"},
    {"sysfs", "linsysfs"},
    /* The kernel's other interfaces, which FreeBSD's linsysfs stands in
     * for. */
    {"cgroup", "linsysfs"},
    {"cgroup2", "linsysfs"},
    {"debugfs", "linsysfs"},
    {"tracefs", "linsysfs"},
    {"securityfs", "linsysfs"},
    {"pstore", "linsysfs"},
    {"bpf", "linsysfs"},
    {"configfs", "linsysfs"},
    {"fusectl", "linsysfs"},
    {"binfmt_misc", "linsysfs"},
    {"hugetlbfs", "linsysfs"},
    {"efivarfs", "linsysfs"},
    {"nsfs", "linsysfs"},
    {"selinuxfs", "linsysfs"},
    {"rpc_pipefs", "linsysfs"},
};

/* The names an ntfs-3g daemon runs under (/proc/PID/comm). */
const std::string_view ntfsDaemonNames[] = {"ntfs-3g", "lowntfs-3g", "mount.ntfs-3g", "mount.ntfs"};

/* Network file systems: shown as not local. */
const std::string_view remoteTypes[] = {
    "nfs",       "nfs4",           "cifs",        "smb3",          "smbfs",
    "9p",        "ceph",           "afs",         "coda",          "ncpfs",
    "lustre",    "glusterfs",      "davfs",       "fuse.sshfs",    "fuse.ceph",
    "fuse.s3fs", "fuse.glusterfs", "fuse.rclone", "fuse.smbnetfs", "fuse.curlftpfs",
};

/* The next blank-separated field of a line, advancing past it. */
std::string_view NextField(std::string_view &line)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    size_t end = line.find_first_of(" \t", start);
    std::string_view field = line.substr(start, end - start);
    line = end == std::string_view::npos ? std::string_view{} : line.substr(end);
    return field;
}

/* Whether a comma-separated option list holds the option "ro". */
bool HasReadOnlyOption(std::string_view options)
{
    while (!options.empty()) {
        size_t comma = options.find(',');
        if (options.substr(0, comma) == "ro") {
            return true;
        }
        options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    }
    return false;
}

/*
 * IsOctalDigit --
 * Results:
 *	Whether c is one of "0" to "7".
 */
bool IsOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

} // namespace

/*
 * NativeLinux_Unescape --
 *	Decodes the kernel's octal escapes: a backslash and three octal
 *	digits (\000 to \377) stand for one byte. A backslash not followed
 *	by such digits stands for itself.
 * Results:
 *	The decoded text.
 * Side effects:
 *	None.
 */
std::string NativeLinux_Unescape(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); i++) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            text.push_back(static_cast<char>(value));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

/*
 * NativeLinux_TypeName --
 *	The mount-table type name for a Linux file-system type, so that the
 *	common classification applies unchanged.
 * Results:
 *	FreeBSD's name for the types it knows ("ext2fs", "msdos", "ntfs",
 *	"ufs", "procfs", "swap", "fusefs.fusefat"), the Linux name itself for
 *	every other type.
 * Side effects:
 *	None.
 */
std::string NativeLinux_TypeName(std::string_view linuxType)
{
    for (const TypeMapping &mapping : typeMappings) {
        if (linuxType == mapping.linuxType) {
            return std::string(mapping.mountTableName);
        }
    }
    return std::string(linuxType);
}

/*
 * NativeLinux_IsRemote --
 *	Whether a Linux file-system type is a network file system.
 * Results:
 *	True for the network types we know of.
 * Side effects:
 *	None.
 */
bool NativeLinux_IsRemote(std::string_view linuxType)
{
    for (std::string_view remote : remoteTypes) {
        if (linuxType == remote) {
            return true;
        }
    }
    return false;
}

namespace {

/* Whether the two option lists of a mountinfo line say read-only. */
bool ReadOnly(std::string_view mountOptions, std::string_view superOptions)
{
    return HasReadOnlyOption(mountOptions) || HasReadOnlyOption(superOptions);
}

/* The whole of a file read from its start; false on a read error. */
bool ReadAll(int fd, std::string &text)
{
    text.clear();
    if (lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[8192];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
        } else if (count == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

/* The text of a small file, empty when it cannot be read. */
std::string ReadSmallFile(const std::string &path)
{
    std::string text;
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Valid() && !ReadAll(fd.Get(), text)) {
        text.clear();
    }
    return text;
}

/*
 * ServedByNtfs3g --
 *	Whether a process of ntfs-3g serves the device source: its name is
 *	one of ntfs-3g's and one of its arguments is source. Only /proc is
 *	read, which never waits for a file system; comm and cmdline are
 *	readable by every user.
 */
bool ServedByNtfs3g(std::string_view source)
{
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        return false;
    }
    bool found = false;
    while (!found) {
        struct dirent *entry = readdir(proc);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        std::string dir = std::string("/proc/") + entry->d_name;
        std::string comm = ReadSmallFile(dir + "/comm");
        while (!comm.empty() && comm.back() == '\n') {
            comm.pop_back();
        }
        bool named = false;
        for (std::string_view name : ntfsDaemonNames) {
            named = named || comm == name;
        }
        if (!named) {
            continue;
        }
        std::string cmdline = ReadSmallFile(dir + "/cmdline");
        std::string_view rest = cmdline;
        size_t end = rest.find('\0');
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!rest.empty() && !found) {
            end = rest.find('\0');
            found = rest.substr(0, end) == source;
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    }
    closedir(proc);
    return found;
}

/* Where a mount sits in the tree of mounts: its id and its parent's. */
struct MountNode {
    unsigned id;
    unsigned parent;
};

/*
 * MarkCovered --
 *	Marks the entries whose mount point leads elsewhere, from the tree of
 *	mounts that the ids of mountinfo give; the order of the lines decides
 *	nothing. A mount is covered when another sits on its root at its
 *	mount point (mounted later on the same folder), when one beside it in
 *	its parent sits on a folder that holds its mount point, or when its
 *	parent is covered by anything but itself.
 */
void MarkCovered(std::vector<MountEntry> &entries, const std::vector<MountNode> &nodes)
{
    constexpr size_t none = static_cast<size_t>(-1);
    std::map<unsigned, size_t> byId;
    std::set<std::pair<unsigned, std::string_view>> places; /* (parent, mount point) */
    for (size_t i = 0; i < entries.size(); i++) {
        byId.emplace(nodes[i].id, i);
        places.emplace(nodes[i].parent, entries[i].mountPoint);
    }
    auto parentOf = [&](size_t i) {
        auto found = byId.find(nodes[i].parent);
        return found == byId.end() || found->second == i ? none : found->second;
    };
    /* What sits on each mount's root, and which mounts a neighbour hides. */
    std::vector<size_t> cover(entries.size(), none);
    std::vector<bool> beside(entries.size(), false);
    for (size_t i = 0; i < entries.size(); i++) {
        size_t parent = parentOf(i);
        if (parent != none && entries[parent].mountPoint == entries[i].mountPoint) {
            cover[parent] = i;
        }
        std::string_view path = entries[i].mountPoint;
        for (size_t cut = path.rfind('/'); !beside[i] && cut != std::string_view::npos && cut > 0;
             cut = path.rfind('/', cut - 1)) {
            beside[i] = places.count({nodes[i].parent, path.substr(0, cut)}) > 0;
        }
        if (path.size() > 1 && path.starts_with('/')) {
            beside[i] = beside[i] || places.count({nodes[i].parent, "/"}) > 0;
        }
    }
    for (size_t i = 0; i < entries.size(); i++) {
        bool covered = cover[i] != none || beside[i];
        /* Up the parents; the steps are bounded, should the ids loop. */
        size_t at = i;
        for (size_t step = 0; !covered && step < entries.size(); step++) {
            size_t parent = parentOf(at);
            if (parent == none) {
                break;
            }
            covered = beside[parent] || (cover[parent] != none && cover[parent] != at);
            at = parent;
        }
        entries[i].covered = covered;
    }
}

} // namespace

/*
 * NativeLinux_ParseMountInfo --
 *	Reads the text of /proc/self/mountinfo: per line the mount id, the
 *	parent's id, the device "major:minor", the root within the file
 *	system, the mount point and the mount's options, optional fields up
 *	to a "-", then the type, the source and the file system's options;
 *	blank-separated and escaped. The line's device number is the entry's
 *	identity. A plain "fuseblk" is ntfs when ntfs3g answers true for its
 *	source (the device that ntfs-3g serves), otherwise of unknown type;
 *	without ntfs3g none is taken for ntfs. The ids of the mount and its
 *	parent tell which entries other mounts cover (MarkCovered).
 * Results:
 *	One entry per line that has these fields, in the text's order.
 * Side effects:
 *	Those of ntfs3g.
 */
std::vector<MountEntry>
NativeLinux_ParseMountInfo(std::string_view text,
                           const std::function<bool(std::string_view)> &ntfs3g)
{
    std::vector<MountEntry> entries;
    std::vector<MountNode> nodes;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);

        std::string ids(NextField(line)); /* the mount's id, then its parent's */
        ids += ' ';
        ids += NextField(line);
        std::string_view device = NextField(line);
        NextField(line); /* root */
        std::string_view mountPoint = NextField(line);
        std::string_view mountOptions = NextField(line);
        std::string_view field = NextField(line);
        while (!field.empty() && field != "-") {
            field = NextField(line); /* optional fields */
        }
        std::string linuxType = NativeLinux_Unescape(NextField(line));
        std::string source = NativeLinux_Unescape(NextField(line));
        std::string_view superOptions = NextField(line);
        unsigned major = 0, minor = 0;
        MountNode node = {0, 0};
        size_t colon = device.find(':');
        if (field != "-" || superOptions.empty() || colon == std::string_view::npos ||
            std::sscanf(std::string(device).c_str(), "%u:%u", &major, &minor) != 2 ||
            std::sscanf(ids.c_str(), "%u %u", &node.id, &node.parent) != 2) {
            continue;
        }
        MountEntry entry;
        entry.flags = ReadOnly(mountOptions, superOptions) ? PARTITION_MOUNT_RDONLY : 0;
        if (!NativeLinux_IsRemote(linuxType)) {
            entry.flags |= PARTITION_MOUNT_LOCAL;
        }
        entry.typeName = NativeLinux_TypeName(linuxType);
        if (linuxType == "fuseblk" && ntfs3g && ntfs3g(source)) {
            entry.typeName = "ntfs";
        }
        entry.mountPoint = NativeLinux_Unescape(mountPoint);
        entry.identity.device = makedev(major, minor);
        entries.push_back(std::move(entry));
        nodes.push_back(node);
    }
    MarkCovered(entries, nodes);
    return entries;
}

/*
 * Native_ReadMountTable --
 *	Reads /proc/self/mountinfo, which the kernel writes from its own
 *	table without asking any file system.
 * Results:
 *	False when the table cannot be read.
 * Side effects:
 *	None.
 */
bool Native_ReadMountTable(std::vector<MountEntry> &entries)
{
    UniqueFd fd(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    std::string text;
    if (!fd.Valid() || !ReadAll(fd.Get(), text)) {
        return false;
    }
    entries = NativeLinux_ParseMountInfo(text, ServedByNtfs3g);
    return true;
}

/*
 * Native_StampMountTable --
 *	Opens /proc/self/mountinfo and keeps it open: the kernel marks the
 *	open file (POLLPRI) at the first change of the mount table after the
 *	open, a remount included. Without it, every look says "changed".
 * Results:
 *	None.
 * Side effects:
 *	Opens a descriptor that the stamp owns.
 */
void Native_StampMountTable(NativeMountStamp &stamp)
{
    Native_EndStamp(stamp);
    stamp.fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    stamp.changed = stamp.fd < 0;
}

/*
 * Native_MountTableChanged --
 *	Whether the mount table has changed since the stamp was taken: one
 *	poll of the stamp's descriptor, which answers a change once, so the
 *	stamp remembers it.
 * Results:
 *	True once a change has been seen.
 * Side effects:
 *	None.
 */
bool Native_MountTableChanged(NativeMountStamp &stamp)
{
    if (!stamp.changed) {
        struct pollfd look = {stamp.fd, POLLPRI, 0};
        stamp.changed = poll(&look, 1, 0) != 0;
    }
    return stamp.changed;
}

/*
 * Native_EndStamp --
 *	Releases what a stamp holds; it may be taken again afterwards.
 * Results:
 *	None.
 * Side effects:
 *	Closes the stamp's descriptor.
 */
void Native_EndStamp(NativeMountStamp &stamp)
{
    if (stamp.fd >= 0) {
        close(stamp.fd);
    }
    stamp = NativeMountStamp{};
}

/*
 * Native_StatFs --
 *	Reads the statistics of the file system of the open folder fd with
 *	fstatvfs; its counts are in fragments of f_frsize bytes. They are
 *	those of the file system pinned by the folder, whatever is mounted
 *	on its path by now.
 * Results:
 *	False, with errno, when fstatvfs fails.
 * Side effects:
 *	None.
 */
bool Native_StatFs(int fd, NativeFsStats &stats)
{
    struct statvfs buffer;
    if (fstatvfs(fd, &buffer) != 0) {
        return false;
    }
    stats.blockSize = static_cast<int64_t>(buffer.f_frsize);
    stats.blocks = static_cast<int64_t>(buffer.f_blocks);
    stats.freeBlocks = static_cast<int64_t>(buffer.f_bfree);
    stats.availableBlocks = static_cast<int64_t>(buffer.f_bavail);
    return true;
}

/*
 * Native_IsMountedAt --
 *	Whether the open folder fd is on the file system of identity, and
 *	that file system is still in the mount table at mountPoint: the
 *	folder's st_dev must be the listed device, and the mount table must
 *	hold that device at mountPoint. The kernel marks an open
 *	/proc/self/mountinfo (POLLPRI) when the table changes, so the table
 *	is read again only then.
 * Results:
 *	True when both hold.
 * Side effects:
 *	Opens /proc/self/mountinfo into watch at the first call, and reads it
 *	again when it changed.
 */
bool Native_IsMountedAt(NativeMountWatch &watch, int fd, const char *mountPoint,
                        const NativeFsIdentity &identity)
{
    struct stat folder;
    if (fstat(fd, &folder) != 0 || static_cast<uint64_t>(folder.st_dev) != identity.device) {
        return false;
    }
    if (watch.fd < 0) {
        watch.fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        watch.looked = false;
        if (watch.fd < 0) {
            return false;
        }
    }
    struct pollfd changed = {watch.fd, POLLPRI, 0};
    if (!watch.looked || poll(&changed, 1, 0) != 0) {
        std::string text;
        watch.looked = ReadAll(watch.fd, text);
        watch.listed = false;
        for (const MountEntry &entry : NativeLinux_ParseMountInfo(text, {})) {
            if (entry.mountPoint == mountPoint && entry.identity.device == identity.device) {
                watch.listed = true;
            }
        }
    }
    return watch.looked && watch.listed;
}

/*
 * Native_EndWatch --
 *	Releases what a watch holds; it may be used again afterwards.
 * Results:
 *	None.
 * Side effects:
 *	Closes the watch's mount-table descriptor.
 */
void Native_EndWatch(NativeMountWatch &watch)
{
    if (watch.fd >= 0) {
        close(watch.fd);
    }
    watch = NativeMountWatch{};
}

/*
 * Native_WriteBehind --
 *	Starts writing the range [offset, offset + length) of an open file to
 *	the disk without waiting for it, and waits until the range written
 *	before it, [offset - length, offset), is on the disk (both with
 *	sync_file_range). Called after each stretch of a long write, it keeps
 *	the unwritten data of the file to about two stretches, so that a
 *	final flush takes moments instead of the time to write everything at
 *	once.
 * Results:
 *	None; a failure shows in the final flush.
 * Side effects:
 *	Writes to the disk and waits for it.
 */
void Native_WriteBehind(int fd, int64_t offset, int64_t length)
{
    sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    if (offset >= length) {
        sync_file_range(fd, offset - length, length,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER);
    }
}
