/*
 * NativeBSDTest.cpp --
 *
 *	The FreeBSD module, built against our stand-in of <sys/mount.h> and
 *	run over a mount table that each test fills.
 */

#include "toolbox/FreeBSD/nativeBSD.h"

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

TEST_F(NativeBSDTest, ReadsFlagsTypeAndMountPointWithoutWaiting) {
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

TEST_F(NativeBSDTest, ReadsExactlyTheCountGiven) {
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

TEST_F(NativeBSDTest, FailsWhenGetmntinfoAnswersZero) {
    table.records = {FakeMountTable_Record(MNT_LOCAL, "ufs", "/")};
    table.count = 0;
    std::vector<MountEntry> entries;
    EXPECT_FALSE(Native_ReadMountTable(entries));
}

TEST_F(NativeBSDTest, NamesFillingTheirFieldsAreNotOverrun) {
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

TEST_F(NativeBSDTest, StatFsReadsTheFourFigures) {
    struct statfs record = FakeMountTable_Record(MNT_LOCAL, "ufs", "/home");
    record.f_bsize = 32768;
    record.f_iosize = 65536;
    record.f_blocks = 5000000000ULL; /* more than 32 bits */
    record.f_bfree = 1000;
    record.f_bavail = -250; /* filled into the reserve */
    table.records = {FakeMountTable_Record(MNT_LOCAL, "ufs", "/"), record};

    NativeFsStats stats{};
    ASSERT_TRUE(Native_StatFs("/home", stats));
    EXPECT_EQ(stats.blockSize, 32768);
    EXPECT_EQ(stats.blocks, 5000000000LL);
    EXPECT_EQ(stats.freeBlocks, 1000);
    EXPECT_EQ(stats.availableBlocks, -250);
    EXPECT_FALSE(Native_StatFs("/nowhere", stats));
}

} // namespace
