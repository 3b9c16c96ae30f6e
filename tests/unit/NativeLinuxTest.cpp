/*
 * NativeLinuxTest.cpp --
 *
 *	The Linux module's reading of /proc/self/mounts text: escapes, the
 *	read-only option, network types and the mapping of type names.
 */

#include "toolbox/Linux/nativeLinux.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t RO = PARTITION_MOUNT_RDONLY;
constexpr uint64_t LOCAL = PARTITION_MOUNT_LOCAL;

TEST(NativeLinuxTest, UnescapesOctalBytes) {
    struct Case {
        const char *field;
        std::string text;
    } cases[] = {
        {"/mnt/a\\040b", "/mnt/a b"},
        {"/mnt/tab\\011new\\012line", "/mnt/tab\tnew\nline"},
        {"/mnt/back\\134slash", "/mnt/back\\slash"},
        {"\\040\\040", "  "},
        {"/mnt/\\377", "/mnt/\xff"},
        {"/mnt/x\\04", "/mnt/x\\04"},  /* too few digits */
        {"/mnt/x\\048", "/mnt/x\\048"}, /* not octal */
        {"/mnt/x\\400", "/mnt/x\\400"}, /* more than a byte */
        {"/mnt/x\\", "/mnt/x\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(NativeLinux_Unescape(c.field), c.text);
    }
}

TEST(NativeLinuxTest, MapsTypesToMountTableNames) {
    struct Case {
        const char *linuxType;
        const char *name;
    } cases[] = {
        {"ext2", "ext2fs"},   {"ext3", "ext2fs"}, {"ext4", "ext2fs"},       {"vfat", "msdos"},
        {"msdos", "msdos"},   {"ntfs", "ntfs"},   {"ntfs3", "ntfs"},        {"fuseblk", "ntfs"},
        {"ufs", "ufs"},       {"proc", "procfs"}, {"swap", "swap"},         {"tmpfs", "tmpfs"},
        {"fuse.fusefat", "msdos"}, {"fuse", "fuse"}, {"fuse.sshfs", "fuse.sshfs"},         {"ext2fs", "ext2fs"},     {"procfs", "procfs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.linuxType);
        EXPECT_EQ(NativeLinux_TypeName(c.linuxType), c.name);
    }
}

TEST(NativeLinuxTest, ParsesEntriesInOrder) {
    const char *text = "/dev/vda1 / ext4 rw,relatime,errors=remount-ro 0 0\n"
                       "proc /proc proc rw,nosuid,nodev,noexec,relatime 0 0\n"
                       "/dev/loop0 /mnt/with\\040blank ext2 ro,relatime 0 0\n"
                       "server:/export /net/home nfs4 rw,vers=4.2,addr=10.0.0.1 0 0\n"
                       "server:/export /net/ro nfs ro,vers=3 0 0\n"
                       "//host/share /net/smb cifs rw,vers=3.0 0 0\n"
                       "user@host:/ /net/ssh fuse.sshfs rw,nosuid 0 0\n"
                       "/dev/loop1 /mnt/ntfs fuseblk rw,user_id=0,allow_other 0 0\n"
                       "tmpfs /run tmpfs rw,nosuid,size=10m,mode=755 0 0\n"
                       "/dev/loop2 /mnt/rofirst vfat ro 0 0\n"
                       "none /mnt/notro tmpfs rw,errors=ro,nro,rox 0 0\n"
                       "truncated /line\n"
                       "\n"
                       "/dev/vdb /last ext3 rw 0 0"; /* no newline at the end */
    std::vector<MountEntry> entries = NativeLinux_ParseMounts(text);
    struct Expected {
        uint64_t flags;
        const char *typeName;
        const char *mountPoint;
    } expected[] = {
        {LOCAL, "ext2fs", "/"},
        {LOCAL, "procfs", "/proc"},
        {RO | LOCAL, "ext2fs", "/mnt/with blank"},
        {0, "nfs4", "/net/home"},
        {RO, "nfs", "/net/ro"},
        {0, "cifs", "/net/smb"},
        {0, "fuse.sshfs", "/net/ssh"},
        {LOCAL, "ntfs", "/mnt/ntfs"},
        {LOCAL, "tmpfs", "/run"},
        {RO | LOCAL, "msdos", "/mnt/rofirst"},
        {LOCAL, "tmpfs", "/mnt/notro"},
        {LOCAL, "ext2fs", "/last"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(entries[i].flags, expected[i].flags);
        EXPECT_EQ(entries[i].typeName, expected[i].typeName);
        EXPECT_EQ(entries[i].mountPoint, expected[i].mountPoint);
    }
}

TEST(NativeLinuxTest, ReadsThisMachinesTable) {
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_FALSE(entries.empty());
    bool sawRoot = false;
    for (const MountEntry &entry : entries) {
        sawRoot = sawRoot || entry.mountPoint == "/";
    }
    EXPECT_TRUE(sawRoot);

    NativeFsStats stats{};
    ASSERT_TRUE(Native_StatFs("/", stats));
    EXPECT_GT(stats.blockSize, 0);
    EXPECT_GT(stats.blocks, 0);
    EXPECT_LE(stats.availableBlocks, stats.freeBlocks);
    EXPECT_LE(stats.freeBlocks, stats.blocks);
    EXPECT_FALSE(Native_StatFs("/no/such/mount/point", stats));
}

} // namespace
