/*
 * NativeBSDTest.cpp --
 *
 *	The FreeBSD module, built against our stand-in of <sys/mount.h> and
 *	run over a mount table that each test fills.
 */

#include "toolbox/disk/FreeBSD/nativeBSD.h"

#include <gtest/gtest.h>
#include <string>

#include "FakeMountTable.h"

namespace {

class NativeBSDTest : public testing::Test {
protected:
    void SetUp() override { FakeMountTable_Reset(); }
    void TearDown() override { FakeMountTable_Reset(); }
    FakeMountTable &table = FakeMountTable_Get();
};

TEST_F(NativeBSDTest, ReadsFlagsTypeAndMountPointWithoutWaiting)
{
    table.records = {
        FakeMountTable_Record(MNT_LOCAL | 0x10 /* other bits */, "ufs", "/"),
        FakeMountTable_Record(MNT_RDONLY | MNT_LOCAL, "msdos", "/mnt/usb stick"),
        FakeMountTable_Record(0, "nfs", "/net/home"),
        FakeMountTable_Record(MNT_RDONLY | 0x4000, "cd9660", "/cdrom"),
    };
    std::vector<MountEntry> entries = {{0, "stale", "/stale"}};
    ASSERT_TRUE(Native_ReadMountTable(entries));
    EXPECT_EQ(table.lastMode, MNT_NOWAIT);
    struct Expected {
        uint64_t flags;
        const char *typeName;
        const char *mountPoint;
    } expected[] = {
        {PARTITION_MOUNT_LOCAL, "ufs", "/"},
        {PARTITION_MOUNT_RDONLY | PARTITION_MOUNT_LOCAL, "msdos", "/mnt/usb stick"},
        {0, "nfs", "/net/home"},
        {PARTITION_MOUNT_RDONLY, "cd9660", "/cdrom"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(expected[i].mountPoint);
        EXPECT_EQ(entries[i].flags, expected[i].flags);
        EXPECT_EQ(entries[i].typeName, expected[i].typeName);
        EXPECT_EQ(entries[i].mountPoint, expected[i].mountPoint);
    }
}

TEST_F(NativeBSDTest, ReadsExactlyTheCountGiven)
{
    table.records = {
        FakeMountTable_Record(MNT_LOCAL, "ufs", "/"),
        FakeMountTable_Record(MNT_LOCAL, "devfs", "/dev"),
        FakeMountTable_Record(MNT_LOCAL, "procfs", "/proc"), /* beyond the count */
    };
    table.count = 2;
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].mountPoint, "/dev");
}

TEST_F(NativeBSDTest, FailsWhenGetmntinfoAnswersZero)
{
    table.records = {FakeMountTable_Record(MNT_LOCAL, "ufs", "/")};
    table.count = 0;
    std::vector<MountEntry> entries;
    EXPECT_FALSE(Native_ReadMountTable(entries));
}

TEST_F(NativeBSDTest, NamesFillingTheirFieldsAreNotOverrun)
{
    /* A type name of 16 characters leaves no room for a terminating zero,
     * and a mount point of MNAMELEN - 1 characters is the longest there
     * is; both are read up to the end of their field and no further. */
    std::string longType(MFSNAMELEN, 't');
    std::string longPath = "/" + std::string(MNAMELEN - 2, 'p');
    table.records = {FakeMountTable_Record(MNT_LOCAL, longType.c_str(), longPath.c_str())};
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].typeName, longType);
    EXPECT_EQ(entries[0].mountPoint, longPath);
}

TEST_F(NativeBSDTest, StatFsReadsTheFourFiguresOfTheFoldersFileSystem)
{
    struct statfs record = FakeMountTable_Record(MNT_LOCAL, "ufs", "/home");
    record.f_bsize = 32768;
    record.f_iosize = 65536;
    record.f_blocks = 5000000000ULL; /* more than 32 bits */
    record.f_bfree = 1000;
    record.f_bavail = -250; /* filled into the reserve */
    table.records = {FakeMountTable_Record(MNT_LOCAL, "ufs", "/"), record};
    table.descriptors = {{7, 1}};

    NativeFsStats stats{};
    ASSERT_TRUE(Native_StatFs(7, stats));
    EXPECT_EQ(stats.blockSize, 32768);
    EXPECT_EQ(stats.blocks, 5000000000LL);
    EXPECT_EQ(stats.freeBlocks, 1000);
    EXPECT_EQ(stats.availableBlocks, -250);
    EXPECT_FALSE(Native_StatFs(8, stats));
}

/* The identity of a listed file system is its f_fsid; a pinned folder is
 * mounted at its place while fstatfs answers that id and that mount point. */
TEST_F(NativeBSDTest, IdentityIsTheFsidAndTheFolderMustBeMountedThere)
{
    struct statfs usr = FakeMountTable_Record(MNT_LOCAL, "ufs", "/usr");
    usr.f_fsid = {{0x1234, -7}};
    struct statfs tmp = FakeMountTable_Record(MNT_LOCAL, "tmpfs", "/usr");
    tmp.f_fsid = {{0x99, 1}};
    struct statfs root = FakeMountTable_Record(MNT_LOCAL, "ufs", "/");
    root.f_fsid = {{0x1234, 5}};
    table.records = {usr, tmp, root};
    table.count = 1;
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_EQ(entries.size(), 1u);
    NativeFsIdentity identity = entries[0].identity;
    EXPECT_EQ(identity.fsid[0], 0x1234);
    EXPECT_EQ(identity.fsid[1], -7);

    struct Case {
        const char *what;
        size_t record; /* what fstatfs of the folder answers; 99: it fails */
        const char *mountPoint;
        bool mounted;
    } cases[] = {
        {"the listed file system at its place", 0, "/usr", true},
        {"another file system at that place", 1, "/usr", false},
        {"the folder's file system elsewhere", 0, "/usr/local", false},
        {"another file system with half the id", 2, "/", false},
        {"unmounted by force: fstatfs fails", 99, "/usr", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        table.descriptors = {{5, c.record}};
        NativeMountWatch watch;
        EXPECT_EQ(Native_IsMountedAt(watch, 5, c.mountPoint, identity), c.mounted);
        Native_EndWatch(watch);
    }
}

} // namespace
