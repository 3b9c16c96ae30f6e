/*
 * PartitionClassifyTest.cpp --
 *
 *	The classification rules, the type names, and the building of a
 *	partition list from a mount table.
 */

#include "toolbox/disk/PartitionClassify.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Gives flags and type names to Partition_Classify, and small mount tables to Partition_BuildList,
// and compares the reasons and types that come out. An empty reason means that the partition is
// supported, and only then does its type code count; any other reason is the text that tells why
// it is not. The list tests add what a single verdict cannot show: the order of records, covered
// mounts, mount points at and beyond the size of their field, and the link from a record to its
// list. An empty table gives no list at all, but a message on stderr.
constexpr uint64_t RO = PARTITION_MOUNT_RDONLY;
constexpr uint64_t LOCAL = PARTITION_MOUNT_LOCAL;

// The rows pin the order of the rules. Read-only comes first, so a read-only procfs is "Not
// writable". Types that keep nothing on a disk come before the test for local, so procfs without
// the local flag is still "Proc partition". The remaining types are looked at only after that
// test: zfs without the flag is "Remote filesystem", with it the ZFS reason.
TEST(PartitionClassifyTest, FirstMatchingRuleDecides)
{
    // The -1 in the rows with a reason is a filler and is not compared.
    struct Case {
        uint64_t flags;
        const char *typeName;
        const char *reason;
        int32_t type;
    } cases[] = {
        /* read-only wins over every other rule */
        {RO | LOCAL, "ufs", "Not writable", -1},
        {RO | LOCAL, "ext2fs", "Not writable", -1},
        {RO | LOCAL, "procfs", "Not writable", -1},
        {RO | LOCAL, "swap", "Not writable", -1},
        {RO, "nfs", "Not writable", -1},
        {RO | LOCAL, "tmpfs", "Not writable", -1},
        /* not local wins over the type of a disk's file system */
        {0, "nfs", "Remote filesystem", -1},
        {0, "ufs", "Remote filesystem", -1},
        {0, "zfs", "Remote filesystem", -1},
        {0, "nullfs", "Remote filesystem", -1},
        {0, "fusefs.ntfs", "Remote filesystem", -1},
        /* what keeps nothing on a disk is no network file system either */
        {LOCAL, "swap", "Swap partition", -1},
        {LOCAL, "procfs", "Proc partition", -1},
        {0, "procfs", "Proc partition", -1},
        {LOCAL, "tmpfs", "In memory, not on a disk", -1},
        {LOCAL, "devfs", "Virtual file system, not on a disk", -1},
        {0, "fdescfs", "Virtual file system, not on a disk", -1},
        {LOCAL, "linprocfs", "Virtual file system, not on a disk", -1},
        {LOCAL, "linsysfs", "Virtual file system, not on a disk", -1},
        {LOCAL, "mqueuefs", "Virtual file system, not on a disk", -1},
        {LOCAL, "autofs", "Virtual file system, not on a disk", -1},
        /* local file systems that filling would not help */
        {LOCAL, "zfs", "ZFS keeps no zeros: filling it frees nothing", -1},
        {LOCAL, "nullfs", "A view of another folder: prepare that one", -1},
        {LOCAL, "unionfs", "A view of another folder: prepare that one", -1},
        {LOCAL, "ufs", "", PARTITION_TYPE_UFS},
        {LOCAL, "ext2fs", "", PARTITION_TYPE_EXT2},
        {LOCAL, "msdos", "", PARTITION_TYPE_FAT},
        {LOCAL, "msdosfs", "", PARTITION_TYPE_FAT},
        {LOCAL, "ntfs", "", PARTITION_TYPE_NTFS},
        {LOCAL, "fusefs.ntfs", "", PARTITION_TYPE_NTFS},
        {LOCAL, "fusefs.ntfs-3g", "", PARTITION_TYPE_NTFS},
        /* fusefat keeps the data of a deleted open file */
        {LOCAL, "fusefs.fusefat", "fusefat does not give space back", -1},
        {RO | LOCAL, "fusefs.fusefat", "Not writable", -1},
        /* the type name is compared exactly */
        {LOCAL, "fusefs", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "fusefs.exfat", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "ZFS", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "UFS", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "ufs2", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "ext2", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "", "Unknown filesystem. Contact Orlith", -1},
        /* other flag bits are ignored */
        {LOCAL | 0x8 | 0x4000, "ufs", "", PARTITION_TYPE_UFS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typeName) + " flags " + std::to_string(c.flags));
        PartitionClass verdict = Partition_Classify(c.flags, c.typeName);
        EXPECT_STREQ(verdict.reason, c.reason);
        // The type code has a meaning only for a supported partition, so it is left unchecked when
        // there is a reason.
        if (c.reason[0] == '\0') {
            EXPECT_EQ(verdict.type, c.type);
        }
    }
}

// The codes are positions in this list, so its order must not change. ext3 and reiserfs keep a
// code and a name although no row of the classification test yields them. One step outside the
// range, at -1 and 6, the answer is a null pointer, which callers have to expect.
TEST(PartitionClassifyTest, TypeNamesByCode)
{
    const char *expected[] = {"ext2", "ext3", "reiserfs", "ntfs", "fat", "ufs"};
    for (int32_t code = 0; code < 6; code++) {
        EXPECT_STREQ(Partition_TypeName(code), expected[code]);
    }
    EXPECT_EQ(Partition_TypeName(-1), nullptr);
    EXPECT_EQ(Partition_TypeName(6), nullptr);
}

TEST(PartitionClassifyTest, ListKeepsTableOrder)
{
    // Unsupported mounts stay in the list with their reason, so four entries give four records at
    // the same positions.
    std::vector<MountEntry> table = {
        {LOCAL, "ufs", "/"},
        {LOCAL, "devfs", "/dev"},
        {LOCAL, "procfs", "/proc"},
        {RO | LOCAL, "msdos", "/mnt/a b"},
    };
    std::unique_ptr<PartitionList> list = Partition_BuildList(table);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 4u);
    EXPECT_STREQ(list->items[0].mountPoint, "/");
    EXPECT_STREQ(list->items[0].reason, "");
    EXPECT_EQ(list->items[0].type, PARTITION_TYPE_UFS);
    EXPECT_STREQ(list->items[1].reason, "Virtual file system, not on a disk");
    EXPECT_STREQ(list->items[2].mountPoint, "/proc");
    EXPECT_STREQ(list->items[2].reason, "Proc partition");
    EXPECT_STREQ(list->items[3].mountPoint, "/mnt/a b");
    EXPECT_STREQ(list->items[3].reason, "Not writable");
}

/* A covered entry is "Covered by another mount", whatever its type and
 * flags; the mount that covers it is classified as ever. */
TEST(PartitionClassifyTest, CoveredEntriesSayWhy)
{
    struct Case {
        uint64_t flags;
        const char *typeName;
        bool covered;
        const char *reason;
    } cases[] = {
        {LOCAL, "ufs", true, "Covered by another mount"},
        {RO | LOCAL, "ufs", true, "Covered by another mount"},
        {0, "nfs", true, "Covered by another mount"},
        {LOCAL, "procfs", true, "Covered by another mount"},
        {LOCAL, "ufs", false, ""},
        {RO | LOCAL, "ufs", false, "Not writable"},
    };
    std::vector<MountEntry> table;
    for (const Case &c : cases) {
        // All entries share one mount point, yet only the marked ones come out as covered:
        // Partition_BuildList relies on the flag in the entry and does not work it out from the
        // paths. The second row shows that being covered also wins over being read-only.
        MountEntry entry{c.flags, c.typeName, "/mnt/stick"};
        entry.covered = c.covered;
        table.push_back(entry);
    }
    std::unique_ptr<PartitionList> list = Partition_BuildList(table);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(std::string(cases[i].typeName) + (cases[i].covered ? " covered" : ""));
        EXPECT_STREQ(list->items[i].reason, cases[i].reason);
        EXPECT_STREQ(list->items[i].mountPoint, "/mnt/stick");
    }
}

TEST(PartitionClassifyTest, LongestMountPointThatFits)
{
    // One slash and NATIVE_MAX_MOUNT_POINT - 2 letters make NATIVE_MAX_MOUNT_POINT - 1 characters,
    // which leaves exactly one byte for the terminating zero.
    std::string longest = "/" + std::string(NATIVE_MAX_MOUNT_POINT - 2, 'x');
    std::unique_ptr<PartitionList> list = Partition_BuildList({{LOCAL, "ufs", longest}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::strlen(list->items[0].mountPoint), NATIVE_MAX_MOUNT_POINT - 1);
    EXPECT_EQ(list->items[0].mountPoint, longest);
    EXPECT_STREQ(list->items[0].reason, "");
    /* A wiper file's name still fits after it. */
    EXPECT_GE(NATIVE_MAX_PATH, longest.size() + std::strlen("/wiper-2147483648") + 1);
}

/* A mount point too long for its field is listed, unsupported, cut short;
 * the entries around it are listed as ever. */
TEST(PartitionClassifyTest, MountPointTooLongIsListedUnsupported)
{
    std::string tooLong = "/" + std::string(NATIVE_MAX_MOUNT_POINT + 500, 'x');
    // Cutting a mount point short must be silent; the reason in the record is the only sign of it.
    testing::internal::CaptureStderr();
    // The third entry is read-only and one letter longer. It still gets the reason about its
    // length, not "Not writable", and since the extra letter lies beyond the cut, both records
    // show the same text.
    std::unique_ptr<PartitionList> list = Partition_BuildList({{LOCAL, "ufs", "/"},
                                                               {LOCAL, "ufs", tooLong},
                                                               {RO | LOCAL, "ufs", tooLong + "y"},
                                                               {LOCAL, "ext2fs", "/data"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->items.size(), 4u);
    for (size_t i : {1, 2}) {
        const Partition &record = list->items[i];
        EXPECT_STREQ(record.reason, "Mount point too long");
        std::string shown = record.mountPoint;
        EXPECT_EQ(shown.size(), NATIVE_MAX_MOUNT_POINT - 1);
        // The first NATIVE_MAX_MOUNT_POINT - 4 characters and three dots fill the field up to its
        // terminating zero. The dots mark the path as incomplete, so it must not be used as a real
        // one.
        EXPECT_EQ(shown, tooLong.substr(0, NATIVE_MAX_MOUNT_POINT - 4) + "...");
    }
    EXPECT_STREQ(list->items[3].mountPoint, "/data");
    EXPECT_STREQ(list->items[3].reason, "");
}

TEST(PartitionClassifyTest, RecordsKeepTheIdentityAndTheirList)
{
    // The device number and one element of the fsid, a negative one, are set so that a record that
    // lost or altered either would compare unequal.
    MountEntry entry{LOCAL, "ufs", "/"};
    entry.identity.device = 0x801;
    entry.identity.fsid[1] = -3;
    std::unique_ptr<PartitionList> list = Partition_BuildList({entry});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->items[0].identity, entry.identity);
    // The owner is a plain pointer back to the list that holds the record, so it is of use only
    // while that list lives.
    EXPECT_EQ(list->items[0].owner, list.get());
}

TEST(PartitionClassifyTest, AnEmptyTableSaysWhy)
{
    // Capturing has to begin before the call, and the text is fetched before the checks so that
    // capturing has ended when they run.
    testing::internal::CaptureStderr();
    std::unique_ptr<PartitionList> list = Partition_BuildList({});
    std::string written = testing::internal::GetCapturedStderr();
    // Callers tell an empty table by the null pointer, not by a list without items, so they must
    // test the result before using it.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(written, "Partition_Open: Unable to getmntinfo()\n");
}

} // namespace
