/*
 * NativeLinuxTest.cpp --
 *
 *	The Linux module's reading of /proc/self/mountinfo text: escapes, the
 *	read-only options, network types, device numbers and the mapping of
 *	type names; and its platform operations on this machine's /proc.
 */

#include "toolbox/disk/Linux/nativeLinux.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Feeds fixed text to the unescaping, type naming and mountinfo parsing functions and compares the
// results with tables of expected values, so those cases need no particular machine. The last two
// tests read the running system's mount table instead and pass what they find on to the statfs and
// mounted-at operations. They need "/" and /proc to be listed there. The tests share nothing but
// the two flag constants, so they can run in any order.
constexpr uint64_t RO = PARTITION_MOUNT_RDONLY;
constexpr uint64_t LOCAL = PARTITION_MOUNT_LOCAL;

// An escape is a backslash and three octal digits standing for one byte: \040 is octal 40, byte
// 32, a blank. The largest that fits is \377, byte 255; \400 would be 256 and stays as written.
// Whatever is not a complete escape is kept character by character, not dropped, even a lone
// backslash at the end.
TEST(NativeLinuxTest, UnescapesOctalBytes)
{
    struct Case {
        const char *field;
        std::string text;
    } cases[] = {
        {"/mnt/a\\040b", "/mnt/a b"},
        {"/mnt/tab\\011new\\012line", "/mnt/tab\tnew\nline"},
        {"/mnt/back\\134slash", "/mnt/back\\slash"},
        {"\\040\\040", "  "},
        {"/mnt/\\377", "/mnt/\xff"},
        {"/mnt/x\\04", "/mnt/x\\04"},   /* too few digits */
        {"/mnt/x\\048", "/mnt/x\\048"}, /* not octal */
        {"/mnt/x\\400", "/mnt/x\\400"}, /* more than a byte */
        {"/mnt/x\\", "/mnt/x\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(NativeLinux_Unescape(c.field), c.text);
    }
}

// Several Linux names fall together on one mount table name, which is what the classification
// compares. A name without a mapping comes back unchanged, such as zfs or fuse.sshfs, and so do
// ext2fs and procfs, which are mount table names already. For fuseblk the part after the dot
// decides: ntfs and ntfs-3g become ntfs, while exfat keeps its full name.
TEST(NativeLinuxTest, MapsTypesToMountTableNames)
{
    struct Case {
        const char *linuxType;
        const char *name;
    } cases[] = {
        {"ext2", "ext2fs"},
        {"ext3", "ext2fs"},
        {"ext4", "ext2fs"},
        {"vfat", "msdos"},
        {"msdos", "msdos"},
        {"ntfs", "ntfs"},
        {"ntfs3", "ntfs"},
        {"fuseblk", "fuseblk"},
        {"fuseblk.ntfs", "ntfs"},
        {"fuseblk.ntfs-3g", "ntfs"},
        {"fuseblk.exfat", "fuseblk.exfat"},
        {"ufs", "ufs"},
        {"proc", "procfs"},
        {"swap", "swap"},
        {"tmpfs", "tmpfs"},
        {"ramfs", "tmpfs"},
        {"devtmpfs", "devfs"},
        {"devpts", "devfs"},
        {"sysfs", "linsysfs"},
        {"cgroup2", "linsysfs"},
        {"mqueue", "mqueuefs"},
        {"overlay", "unionfs"},
        {"zfs", "zfs"},
        {"fuse.fusefat", "fusefs.fusefat"},
        {"fuse", "fuse"},
        {"fuse.sshfs", "fuse.sshfs"},
        {"ext2fs", "ext2fs"},
        {"procfs", "procfs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linuxType);
        EXPECT_EQ(NativeLinux_TypeName(c.linuxType), c.name);
    }
}

TEST(NativeLinuxTest, ParsesEntriesInOrder)
{
    // The fields before the lone dash vary in number (none, shared:1, or shared:5 master:3), so
    // the type and source can be found only by looking for the dash. Read-only counts from either
    // option list, as /mnt/rofirst and /mnt/sbro show, but only as a whole option: errors=ro, nro
    // and rox leave /mnt/notro writable. Four lines give no entry: the truncated one, the one
    // without a dash, the one without a device number and the empty one.
    const char *text =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw,errors=remount-ro\n"
        "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
        "40 22 7:0 / /mnt/with\\040blank ro,relatime - ext2 /dev/loop0 ro\n"
        "41 22 0:50 / /net/home rw,relatime - nfs4 server:/export rw,vers=4.2\n"
        "42 22 0:51 / /net/ro ro,relatime - nfs server:/export ro,vers=3\n"
        "43 22 0:52 / /net/smb rw - cifs //host/share rw,vers=3.0\n"
        "44 22 0:53 / /net/ssh rw,nosuid - fuse.sshfs user@host:/ rw,user_id=0\n"
        "45 22 7:1 / /mnt/ntfs rw,relatime - fuseblk /dev/loop1 rw,user_id=0,allow_other\n"
        "46 22 7:2 / /mnt/exfat rw,relatime - fuseblk /dev/loop2 rw,user_id=0\n"
        "47 22 0:25 / /run rw,nosuid shared:5 master:3 - tmpfs tmpfs rw,size=10m,mode=755\n"
        "48 22 8:17 / /mnt/rofirst ro - vfat /dev/sdb1 rw\n"
        "49 22 8:18 / /mnt/sbro rw - vfat /dev/sdb2 ro,fmask=0022\n"
        "50 22 0:54 / /mnt/notro rw - tmpfs none rw,errors=ro,nro,rox\n"
        "51 22 0:55 / /mnt/fat rw,nosuid,nodev - fuse.fusefat fusefat rw,user_id=0\n"
        "52 22 7:3 / /mnt/sub rw - fuseblk.ntfs /dev/loop3 rw\n"
        "53 22 7:4 /dir /mnt/bound rw - ext3 /dev/loop4 rw\n"
        "truncated /line\n"
        "60 22 1:2 / /nodash rw shared:1 ext4 /dev/x rw\n"
        "61 22 nodevice / /baddevice rw - ext4 /dev/x rw\n"
        "\n"
        "62 22 254:16 / /last rw - ext3 /dev/vdb rw"; /* no newline at the end */
    std::vector<std::string> asked;
    // The callback stands in for finding out who serves a block device. Its true for /dev/loop1
    // turns that fuseblk into ntfs; its false for /dev/loop2 leaves the name fuseblk. It records
    // each source so that the test can also check when it was asked.
    std::vector<MountEntry> entries =
        NativeLinux_ParseMountInfo(text, [&asked](std::string_view source) {
            asked.emplace_back(source);
            return source == "/dev/loop1";
        });
    // Local is judged by type, not by device number: proc and tmpfs have major 0 like nfs and
    // cifs, yet carry the local flag.
    struct Expected {
        uint64_t flags;
        const char *typeName;
        const char *mountPoint;
        unsigned major, minor;
    } expected[] = {
        {LOCAL, "ext2fs", "/", 254, 1},
        {LOCAL, "procfs", "/proc", 0, 21},
        {RO | LOCAL, "ext2fs", "/mnt/with blank", 7, 0},
        {0, "nfs4", "/net/home", 0, 50},
        {RO, "nfs", "/net/ro", 0, 51},
        {0, "cifs", "/net/smb", 0, 52},
        {0, "fuse.sshfs", "/net/ssh", 0, 53},
        {LOCAL, "ntfs", "/mnt/ntfs", 7, 1},
        {LOCAL, "fuseblk", "/mnt/exfat", 7, 2},
        {LOCAL, "tmpfs", "/run", 0, 25},
        {RO | LOCAL, "msdos", "/mnt/rofirst", 8, 17},
        {RO | LOCAL, "msdos", "/mnt/sbro", 8, 18},
        {LOCAL, "tmpfs", "/mnt/notro", 0, 54},
        {LOCAL, "fusefs.fusefat", "/mnt/fat", 0, 55},
        {LOCAL, "ntfs", "/mnt/sub", 7, 3},
        {LOCAL, "ext2fs", "/mnt/bound", 7, 4},
        {LOCAL, "ext2fs", "/last", 254, 16},
    };
    // Stops the test on a wrong count, since the loop would otherwise index past the end of the
    // expected table.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(entries[i].flags, expected[i].flags);
        EXPECT_EQ(entries[i].typeName, expected[i].typeName);
        EXPECT_EQ(entries[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(entries[i].identity.device, makedev(expected[i].major, expected[i].minor));
    }
    /* Only a plain fuseblk asks who serves it. */
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/loop1", "/dev/loop2"}));
}

/* Which mounts others cover, from the tree of mount ids, whatever the
 * order of the lines. */
TEST(NativeLinuxTest, MarksTheMountsThatOthersCover)
{
    // The first number of a line is the mount's id, the second its parent's id. Mount 11 sits on
    // 10 at the same folder, so 10 is covered and with it its child 12, while 13, a child of 11,
    // stays visible. Mount 21 on /media hides its sibling 20 at /media/a/b, but not /media2, which
    // only begins with the same letters. Mount 40 names itself as parent and must neither cover
    // itself nor send a walk up the tree round forever.
    const char *text =
        "1 0 254:1 / / rw - ext4 /dev/vda1 rw\n"
        "10 1 7:0 / /mnt/stick rw - ext2 /dev/loop0 rw\n"      /* covered by 11 */
        "12 10 7:2 / /mnt/stick/sub rw - ext2 /dev/loop2 rw\n" /* inside 10 */
        "11 10 7:1 / /mnt/stick rw - vfat /dev/loop1 rw\n"     /* on 10's root */
        "13 11 7:3 / /mnt/stick/sub rw - ext2 /dev/loop3 rw\n" /* inside 11: seen */
        "20 1 7:4 / /media/a/b rw - ext2 /dev/loop4 rw\n"      /* covered by 21 */
        "21 1 0:40 / /media rw - tmpfs tmpfs rw\n"
        "22 21 7:5 / /media/c rw - ext2 /dev/loop5 rw\n"
        "23 1 7:6 / /media2 rw - ext2 /dev/loop6 rw\n"     /* beside /media */
        "31 30 7:7 / /srv/later rw - ext2 /dev/loop7 rw\n" /* parent listed after it */
        "30 1 0:41 / /srv rw - tmpfs tmpfs rw\n"
        "32 30 0:42 / /srv rw - tmpfs tmpfs rw\n"   /* covers 30, so 31 */
        "40 40 0:43 / /self rw - tmpfs tmpfs rw\n"; /* its own parent */
    // No callback is needed: none of these lines has the plain fuseblk type, the only one that
    // asks for it.
    std::vector<MountEntry> entries = NativeLinux_ParseMountInfo(text, {});
    // In the order of the lines, not of the ids: the third value is for mount 12, the fourth for
    // 11.
    bool covered[] = {false, true,  true, false, false, true, false,
                      false, false, true, true,  false, false};
    ASSERT_EQ(entries.size(), std::size(covered));
    for (size_t i = 0; i < entries.size(); i++) {
        // The index is part of the label because /mnt/stick, /mnt/stick/sub and /srv each occur
        // twice.
        SCOPED_TRACE(std::to_string(i) + " " + entries[i].mountPoint);
        EXPECT_EQ(entries[i].covered, covered[i]);
    }
}

TEST(NativeLinuxTest, ReadsThisMachinesTable)
{
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_FALSE(entries.empty());
    bool sawRoot = false;
    for (const MountEntry &entry : entries) {
        sawRoot = sawRoot || entry.mountPoint == "/";
    }
    EXPECT_TRUE(sawRoot);

    NativeFsStats stats{};
    int root = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    ASSERT_TRUE(Native_StatFs(root, stats));
    EXPECT_GT(stats.blockSize, 0);
    EXPECT_GT(stats.blocks, 0);
    // Free blocks may include a reserve that ordinary users cannot have, so available can be
    // smaller than free but not larger.
    EXPECT_LE(stats.availableBlocks, stats.freeBlocks);
    EXPECT_LE(stats.freeBlocks, stats.blocks);
    close(root);
    // Cleared first, so that EBADF can only come from the failed call below.
    errno = 0;
    EXPECT_FALSE(Native_StatFs(-1, stats));
    EXPECT_EQ(errno, EBADF);
}

/* The pinned folder of a listed mount point: /proc, read from this
 * machine's table, is mounted at /proc; not with another identity, not
 * at another place, and /proc/self (on the same file system) is not the
 * mount point. */
TEST(NativeLinuxTest, IsMountedAtTheListedPlaceOnly)
{
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    // Points into entries, so the vector must not change while proc is in use. The loop does not
    // stop at a match: if /proc is listed twice, the later entry is used.
    const MountEntry *proc = nullptr;
    for (const MountEntry &entry : entries) {
        if (entry.mountPoint == "/proc") {
            proc = &entry;
        }
    }
    ASSERT_NE(proc, nullptr);
    int fd = open("/proc", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // Handed to both calls on /proc, so the second one runs with whatever the first left in it.
    NativeMountWatch watch;
    EXPECT_TRUE(Native_IsMountedAt(watch, fd, "/proc", proc->identity));
    EXPECT_TRUE(Native_IsMountedAt(watch, fd, "/proc", proc->identity)); /* unchanged table */
    // Differs from the true identity in the device number alone, which must be enough for a
    // refusal.
    NativeFsIdentity other = proc->identity;
    other.device += 1;
    EXPECT_FALSE(Native_IsMountedAt(watch, fd, "/proc", other));
    NativeMountWatch elsewhere;
    EXPECT_FALSE(Native_IsMountedAt(elsewhere, fd, "/proc/self", proc->identity));
    // Ending a watch resets its descriptor to -1. The folder's own descriptor is separate and
    // still has to be closed by the test.
    Native_EndWatch(watch);
    Native_EndWatch(elsewhere);
    EXPECT_EQ(watch.fd, -1);
    close(fd);
}

} // namespace
