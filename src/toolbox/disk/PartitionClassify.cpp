/*
 * PartitionClassify.cpp --
 *
 *	The classification of mount-table entries and the building of a
 *	partition list from them.
 */

#include "toolbox/disk/PartitionClassify.h"

#include <cstdio>
#include <cstring>
#include <span>

const char PARTITION_REASON_WIPABLE[] = "";
const char PARTITION_REASON_READONLY[] = "Not writable";
const char PARTITION_REASON_REMOTE[] = "Remote filesystem";
const char PARTITION_REASON_SWAP[] = "Swap partition";
const char PARTITION_REASON_PROC[] = "Proc partition";
const char PARTITION_REASON_UNKNOWN[] = "Unknown filesystem. Contact Orlith";
const char PARTITION_REASON_FUSEFAT[] = "fusefat does not give space back";
const char PARTITION_REASON_LONG[] = "Mount point too long";
const char PARTITION_REASON_COVERED[] = "Covered by another mount";
const char PARTITION_REASON_ZFS[] = "ZFS keeps no zeros: filling it frees nothing";
const char PARTITION_REASON_VIEW[] = "A view of another folder: prepare that one";
const char PARTITION_REASON_MEMORY[] = "In memory, not on a disk";
const char PARTITION_REASON_VIRTUAL[] = "Virtual file system, not on a disk";

namespace {

/* The rules that look at the type name, in the order they are tried. */
struct TypeRule {
    const char *typeName;
    PartitionClass verdict;
};

/*
 * File systems that keep nothing on a disk: swap, the kernel's views of
 * processes, devices and queues, and memory. They are no network file
 * systems either, whatever their mount flags say, so these rules come
 * before the test of MNT_LOCAL.
 */
const TypeRule kernelRules[] = {
    {"swap", {PARTITION_REASON_SWAP, -1}},        {"procfs", {PARTITION_REASON_PROC, -1}},
    {"tmpfs", {PARTITION_REASON_MEMORY, -1}},     {"devfs", {PARTITION_REASON_VIRTUAL, -1}},
    {"fdescfs", {PARTITION_REASON_VIRTUAL, -1}},  {"linprocfs", {PARTITION_REASON_VIRTUAL, -1}},
    {"linsysfs", {PARTITION_REASON_VIRTUAL, -1}}, {"mqueuefs", {PARTITION_REASON_VIRTUAL, -1}},
    {"autofs", {PARTITION_REASON_VIRTUAL, -1}},
};

/* The local file systems, tried after the test of MNT_LOCAL. */
const TypeRule typeRules[] = {
    /* Zeros written into ZFS cost its pool no space (with compression on
     * they are stored as holes), so filling it frees nothing on the
     * virtual disk. */
    {"zfs", {PARTITION_REASON_ZFS, -1}},
    /* nullfs and unionfs show folders of other file systems; those are
     * listed, and prepared, on their own. */
    {"nullfs", {PARTITION_REASON_VIEW, -1}},
    {"unionfs", {PARTITION_REASON_VIEW, -1}},
    {"ufs", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_UFS}},
    {"ext2fs", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_EXT2}},
    {"msdosfs", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_FAT}},
    {"msdos", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_FAT}},
    {"ntfs", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_NTFS}},
    /* ntfs-3g on FreeBSD, when it names its FUSE mount's subtype. */
    {"fusefs.ntfs", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_NTFS}},
    {"fusefs.ntfs-3g", {PARTITION_REASON_WIPABLE, PARTITION_TYPE_NTFS}},
    /* fusefat turns a file deleted while open into a hidden entry and a
     * visible one that holds all its data, and frees nothing when it is
     * closed: the space that a preparation fills would stay used. */
    {"fusefs.fusefat", {PARTITION_REASON_FUSEFAT, -1}},
};

/* Names by type code: the table is indexed by PartitionType. */
const char *const typeNames[] = {"ext2", "ext3", "reiserfs", "ntfs", "fat", "ufs"};

/* The verdict of the first rule of a table that names typeName. */
bool FindRule(std::span<const TypeRule> rules, std::string_view typeName, PartitionClass &verdict)
{
    for (const TypeRule &rule : rules) {
        if (typeName == rule.typeName) {
            verdict = rule.verdict;
            return true;
        }
    }
    return false;
}

} // namespace

/*
 * Partition_Classify --
 *	Applies the rules in their order to one entry. Read-only comes
 *	first, so a read-only file system of any kind, network and process
 *	file systems included, is "Not writable"; then the kernel's own file
 *	systems; then a file system that is not local is "Remote
 *	filesystem", and the local ones are told apart by their type.
 * Results:
 *	The reason text and, for a wipable entry, its type code.
 * Side effects:
 *	None.
 */
PartitionClass Partition_Classify(uint64_t flags, std::string_view typeName)
{
    PartitionClass verdict = {PARTITION_REASON_UNKNOWN, -1};
    if (flags & PARTITION_MOUNT_RDONLY) {
        verdict = {PARTITION_REASON_READONLY, -1};
    } else if (FindRule(kernelRules, typeName, verdict)) {
        /* verdict set */
    } else if (!(flags & PARTITION_MOUNT_LOCAL)) {
        verdict = {PARTITION_REASON_REMOTE, -1};
    } else {
        FindRule(typeRules, typeName, verdict);
    }
    return verdict;
}

/*
 * Partition_TypeName --
 *	The name scripts see for a type code.
 * Results:
 *	"ext2", "ext3", "reiserfs", "ntfs", "fat" or "ufs"; nullptr for a
 *	code outside the table.
 * Side effects:
 *	None.
 */
const char *Partition_TypeName(int32_t type)
{
    if (type < 0 || static_cast<size_t>(type) >= std::size(typeNames)) {
        return nullptr;
    }
    return typeNames[type];
}

/*
 * Partition_BuildList --
 *	Makes the partition list of a mount table, one classified record per
 *	entry in the table's order. An entry that a later mount covers is
 *	"Covered by another mount", whatever else it is: its mount point
 *	leads to the other file system. A mount point that does not fit in
 *	NATIVE_MAX_MOUNT_POINT bytes is listed as unsupported, with as much
 *	of its text as fits and "..."; nothing can be done with it, so no
 *	assertion further on can meet it.
 * Results:
 *	The list, or nullptr when the table is empty.
 * Side effects:
 *	Writes the reason of a failure to standard error. Growing the list
 *	may throw std::bad_alloc; the caller reports it.
 */
std::unique_ptr<PartitionList> Partition_BuildList(const std::vector<MountEntry> &entries)
{
    if (entries.empty()) {
        std::fputs("Partition_Open: Unable to getmntinfo()\n", stderr);
        return nullptr;
    }
    auto list = std::make_unique<PartitionList>();
    list->items.reserve(entries.size());
    for (const MountEntry &entry : entries) {
        /* A mount point is a C string: text after a zero byte is lost. */
        size_t length = strnlen(entry.mountPoint.c_str(), entry.mountPoint.size());
        Partition record{};
        PartitionClass verdict = Partition_Classify(entry.flags, entry.typeName);
        if (entry.covered) {
            verdict = {PARTITION_REASON_COVERED, -1};
        }
        if (length >= NATIVE_MAX_MOUNT_POINT) {
            constexpr char ellipsis[] = "...";
            length = NATIVE_MAX_MOUNT_POINT - sizeof ellipsis;
            std::memcpy(record.mountPoint + length, ellipsis, sizeof ellipsis);
            verdict = {PARTITION_REASON_LONG, -1};
        }
        std::memcpy(record.mountPoint, entry.mountPoint.c_str(), length);
        record.reason = verdict.reason;
        record.type = verdict.type;
        record.identity = entry.identity;
        record.owner = list.get();
        list->items.push_back(record);
    }
    return list;
}
