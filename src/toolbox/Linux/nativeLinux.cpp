/*
 * nativeLinux.cpp --
 *
 *	Mount table and file-system statistics on Linux.
 */

#include "toolbox/Linux/nativeLinux.h"

#include <fstream>
#include <iterator>
#include <sys/statvfs.h>

namespace {

/* Linux types that FreeBSD names differently, and the names it uses. */
struct TypeMapping {
    std::string_view linuxType;
    std::string_view mountTableName;
};

/*
 * Where the kernel has no driver of its own, FUSE drivers serve: ntfs-3g on
 * a block device shows as "fuseblk", a type that does not name the driver;
 * ntfs-3g is the FUSE block driver we meet, so fuseblk is taken for ntfs.
 * fusefat names itself ("fuse.fusefat") and is FAT. Every other FUSE mount
 * ("fuse", "fuse.NAME") stays unknown.
 */
const TypeMapping typeMappings[] = {
    {"ext2", "ext2fs"},       {"ext3", "ext2fs"},    {"ext4", "ext2fs"},  {"vfat", "msdos"},
    {"msdos", "msdos"},       {"fuse.fusefat", "msdos"}, {"ntfs", "ntfs"}, {"ntfs3", "ntfs"},
    {"fuseblk", "ntfs"},      {"ufs", "ufs"},        {"proc", "procfs"},  {"swap", "swap"},
};

/* Network file systems: shown as not local. */
const std::string_view remoteTypes[] = {
    "nfs",        "nfs4",           "cifs",          "smb3",           "smbfs",
    "9p",         "ceph",           "afs",           "coda",           "ncpfs",
    "lustre",     "glusterfs",      "davfs",         "fuse.sshfs",     "fuse.ceph",
    "fuse.s3fs",  "fuse.glusterfs", "fuse.rclone",   "fuse.smbnetfs",  "fuse.curlftpfs",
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
 *	The mount-table type name for a Linux file-system type.
 * Results:
 *	FreeBSD's name for the types it knows, the Linux name otherwise.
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

/*
 * NativeLinux_ParseMounts --
 *	Reads the text of /proc/self/mounts: per line the source, the mount
 *	point, the type and the options, blank-separated and escaped.
 * Results:
 *	One entry per line that has these four fields, in the text's order.
 * Side effects:
 *	None.
 */
std::vector<MountEntry> NativeLinux_ParseMounts(std::string_view text)
{
    std::vector<MountEntry> entries;
    while (!text.empty()) {
        size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);

        NextField(line); /* the source */
        std::string_view mountPoint = NextField(line);
        std::string linuxType = NativeLinux_Unescape(NextField(line));
        std::string_view options = NextField(line);
        if (options.empty()) {
            continue;
        }
        MountEntry entry;
        entry.flags = HasReadOnlyOption(options) ? PARTITION_MOUNT_RDONLY : 0;
        if (!NativeLinux_IsRemote(linuxType)) {
            entry.flags |= PARTITION_MOUNT_LOCAL;
        }
        entry.typeName = NativeLinux_TypeName(linuxType);
        entry.mountPoint = NativeLinux_Unescape(mountPoint);
        entries.push_back(std::move(entry));
    }
    return entries;
}

/*
 * Native_ReadMountTable --
 *	Reads /proc/self/mounts, which the kernel writes from its own table
 *	without asking any file system.
 * Results:
 *	False when the table cannot be read.
 * Side effects:
 *	None.
 */
bool Native_ReadMountTable(std::vector<MountEntry> &entries)
{
    std::ifstream table("/proc/self/mounts", std::ios::binary);
    if (!table) {
        return false;
    }
    std::string text{std::istreambuf_iterator<char>(table), std::istreambuf_iterator<char>()};
    if (table.bad()) {
        return false;
    }
    entries = NativeLinux_ParseMounts(text);
    return true;
}

/*
 * Native_StatFs --
 *	Reads the statistics of the file system mounted on mountPoint with
 *	statvfs; its counts are in fragments of f_frsize bytes.
 * Results:
 *	False when statvfs fails.
 * Side effects:
 *	None.
 */
bool Native_StatFs(const char *mountPoint, NativeFsStats &stats)
{
    struct statvfs buffer;
    if (statvfs(mountPoint, &buffer) != 0) {
        return false;
    }
    stats.blockSize = static_cast<int64_t>(buffer.f_frsize);
    stats.blocks = static_cast<int64_t>(buffer.f_blocks);
    stats.freeBlocks = static_cast<int64_t>(buffer.f_bfree);
    stats.availableBlocks = static_cast<int64_t>(buffer.f_bavail);
    return true;
}
