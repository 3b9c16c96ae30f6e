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

/* The identity of a listed file system is its f_fsid, as root sees it; a
 * pinned folder is mounted at its place while fstatfs answers that id and
 * that mount point. */
TEST_F(NativeBSDTest, IdentityIsTheFsidAndTheFolderMustBeMountedThere)
{
    table.privileged = true;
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

/* A preparation pins the listed mount point and asks Native_IsMountedAt
 * whether the folder's file system is the listed one. Between the listing
 * and the preparation another file system is mounted on the same folder:
 * the answer must be no, also for an ordinary user, to whom every f_fsid
 * reads zero. The same file system mounted again is still the listed one. */
TEST_F(NativeBSDTest, AFileSystemSwappedAtTheSamePathIsNotTheListedOne)
{
    struct Swap {
        const char *what;
        const char *typeName;
        const char *mountFrom;
        int32_t fsid;
        bool userRefuses; /* an ordinary user's answer is "not mounted" */
        bool rootRefuses;
    } swaps[] = {
        {"another type from the same device", "msdosfs", "/dev/da0s1", 0x77, true, true},
        {"the same type from another device", "ufs", "/dev/md0", 0x77, true, true},
        {"a ZFS dataset", "zfs", "zroot/stick", 0x77, true, true},
        {"the same device with another id", "ufs", "/dev/da0s1", 0x78, false, true},
        {"the same file system again", "ufs", "/dev/da0s1", 0x77, false, false},
    };
    for (bool privileged : {false, true}) {
        for (const Swap &swap : swaps) {
            SCOPED_TRACE(std::string(swap.what) + (privileged ? " (root)" : " (user)"));
            FakeMountTable_Reset();
            table.privileged = privileged;
            struct statfs listed =
                FakeMountTable_Record(MNT_LOCAL, "ufs", "/mnt/stick", "/dev/da0s1");
            listed.f_fsid = {{0x77, 9}};
            table.records = {FakeMountTable_Record(MNT_LOCAL, "ufs", "/"), listed};
            std::vector<MountEntry> entries;
            ASSERT_TRUE(Native_ReadMountTable(entries));
            ASSERT_EQ(entries.size(), 2u);
            const NativeFsIdentity identity = entries[1].identity;
            EXPECT_EQ(identity.fsid[0], privileged ? 0x77 : 0);
            EXPECT_EQ(identity.typeName, "ufs");
            EXPECT_EQ(identity.mountFrom, "/dev/da0s1");

            struct statfs other =
                FakeMountTable_Record(MNT_LOCAL, swap.typeName, "/mnt/stick", swap.mountFrom);
            other.f_fsid = {{swap.fsid, 9}};
            table.records[1] = other;
            table.descriptors = {{5, 1}};
            NativeMountWatch watch;
            EXPECT_EQ(Native_IsMountedAt(watch, 5, "/mnt/stick", identity),
                      !(privileged ? swap.rootRefuses : swap.userRefuses));
            Native_EndWatch(watch);
        }
    }
}

/* A mount that a later one covers, on the same folder or on a folder that
 * holds it, is marked covered; the mount list is in mounting order. */
TEST_F(NativeBSDTest, LaterMountsCoverEarlierOnesAtOrAboveTheirFolder)
{
    struct Row {
        const char *mountPoint;
        bool covered;
    } rows[] = {
        {"/", false},          {"/mnt/stick", true}, /* the same folder, mounted again below */
        {"/usr/local", false}, {"/mnt/stick", false},
        {"/media/a/b", true},                       /* /media is mounted after it */
        {"/media2", false},                         /* not inside /media */
        {"/media", false},     {"/media/c", false}, /* mounted after /media, inside it */
    };
    for (const Row &row : rows) {
        table.records.push_back(FakeMountTable_Record(MNT_LOCAL, "ufs", row.mountPoint));
    }
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_EQ(entries.size(), std::size(rows));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(std::to_string(i) + " " + rows[i].mountPoint);
        EXPECT_EQ(entries[i].covered, rows[i].covered);
    }
}

/* FUSE mounts carry no MNT_LOCAL; one mounted from a disk device counts as
 * local, so that ntfs-3g's can be prepared. */
TEST_F(NativeBSDTest, FuseMountsFromADiskDeviceAreLocal)
{
    struct Row {
        uint64_t flags;
        const char *typeName;
        const char *mountFrom;
        bool local;
    } rows[] = {
        {0, "fusefs.ntfs", "/dev/da0s1", true},
        {0, "fusefs.ntfs-3g", "/dev/ada1p1", true},
        {0, "fusefs", "/dev/da1", true},
        {0, "fusefs.fusefat", "/dev/da2s1", true},
        {MNT_RDONLY, "fusefs.ntfs", "/dev/da0s2", true},
        {0, "fusefs.ntfs", "/dev/fuse", false},        /* FUSE's own device: no disk named */
        {0, "fusefs.sshfs", "user@host:/", false},     /* a network daemon */
        {0, "fusefs.ntfs", "/home/u/disk.img", false}, /* an image in a file */
        {0, "fusefsx", "/dev/da3", false},             /* not FUSE */
        {0, "nfs", "/dev/da4", false},
        {MNT_LOCAL, "fusefs.ntfs", "/dev/fuse", true},
    };
    for (const Row &row : rows) {
        table.records.push_back(
            FakeMountTable_Record(row.flags, row.typeName, "/mnt", row.mountFrom));
    }
    std::vector<MountEntry> entries;
    ASSERT_TRUE(Native_ReadMountTable(entries));
    ASSERT_EQ(entries.size(), std::size(rows));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(std::string(rows[i].typeName) + " from " + rows[i].mountFrom);
        EXPECT_EQ((entries[i].flags & PARTITION_MOUNT_LOCAL) != 0, rows[i].local);
        EXPECT_EQ((entries[i].flags & PARTITION_MOUNT_RDONLY) != 0,
                  (rows[i].flags & MNT_RDONLY) != 0);
    }
}

/* The stamp of a list sees every change that a new list would show, and
 * none of the figures that change all the time. Once seen, a change stays. */
TEST_F(NativeBSDTest, TheStampSeesChangesOfTheTableOnly)
{
    struct Change {
        const char *what;
        void (*apply)(FakeMountTable &);
        bool changed;
    } changes[] = {
        {"nothing", [](FakeMountTable &) {}, false},
        {"free blocks and writes",
         [](FakeMountTable &t) {
             t.records[1].f_bfree -= 1000;
             t.records[1].f_bavail -= 1000;
             t.records[1].f_files += 1;
         },
         false},
        {"ids an ordinary user cannot see", [](FakeMountTable &t) { t.records[1].f_fsid.val[0]++; },
         false},
        {"a stick mounted",
         [](FakeMountTable &t) {
             t.records.push_back(FakeMountTable_Record(MNT_LOCAL, "msdosfs", "/media/stick"));
         },
         true},
        {"a stick unmounted", [](FakeMountTable &t) { t.records.pop_back(); }, true},
        {"remounted read-only", [](FakeMountTable &t) { t.records[1].f_flags |= MNT_RDONLY; },
         true},
        {"another device at the same place",
         [](FakeMountTable &t) {
             t.records[1] = FakeMountTable_Record(MNT_LOCAL, "ufs", "/usr", "/dev/md1");
         },
         true},
        {"unreadable", [](FakeMountTable &t) { t.count = 0; }, true},
    };
    auto original = [this] {
        FakeMountTable_Reset();
        table.records = {FakeMountTable_Record(MNT_LOCAL, "ufs", "/"),
                         FakeMountTable_Record(MNT_LOCAL, "ufs", "/usr"),
                         FakeMountTable_Record(MNT_LOCAL, "devfs", "/dev")};
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        original();
        NativeMountStamp stamp;
        Native_StampMountTable(stamp);
        EXPECT_FALSE(Native_MountTableChanged(stamp));
        change.apply(table);
        EXPECT_EQ(Native_MountTableChanged(stamp), change.changed);
        original();
        EXPECT_EQ(Native_MountTableChanged(stamp), change.changed); /* a change stays seen */
        Native_EndStamp(stamp);
    }
}

} // namespace
