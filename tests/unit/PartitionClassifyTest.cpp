/*
 * PartitionClassifyTest.cpp --
 *
 *	The classification rules, the type names, and the building of a
 *	partition list from a mount table.
 */

#include "toolbox/common/PartitionClassify.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint64_t RO = PARTITION_MOUNT_RDONLY;
constexpr uint64_t LOCAL = PARTITION_MOUNT_LOCAL;

TEST(PartitionClassifyTest, FirstMatchingRuleDecides) {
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
        /* not local wins over the type */
        {0, "nfs", "Remote filesystem", -1},
        {0, "ufs", "Remote filesystem", -1},
        {0, "procfs", "Remote filesystem", -1},
        {LOCAL, "swap", "Swap partition", -1},
        {LOCAL, "procfs", "Proc partition", -1},
        {LOCAL, "ufs", "", PARTITION_TYPE_UFS},
        {LOCAL, "ext2fs", "", PARTITION_TYPE_EXT2},
        {LOCAL, "msdos", "", PARTITION_TYPE_FAT},
        {LOCAL, "ntfs", "", PARTITION_TYPE_NTFS},
        /* the type name is compared exactly */
        {LOCAL, "tmpfs", "Unknown filesystem. Contact Orlith", -1},
        {LOCAL, "devfs", "Unknown filesystem. Contact Orlith", -1},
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
        if (c.reason[0] == '\0') {
            EXPECT_EQ(verdict.type, c.type);
        }
    }
}

TEST(PartitionClassifyTest, TypeNamesByCode) {
    const char *expected[] = {"ext2", "ext3", "reiserfs", "ntfs", "fat", "ufs"};
    for (int32_t code = 0; code < 6; code++) {
        EXPECT_STREQ(Partition_TypeName(code), expected[code]);
    }
    EXPECT_EQ(Partition_TypeName(-1), nullptr);
    EXPECT_EQ(Partition_TypeName(6), nullptr);
}

TEST(PartitionClassifyTest, ListKeepsTableOrder) {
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
    EXPECT_STREQ(list->items[1].reason, "Unknown filesystem. Contact Orlith");
    EXPECT_STREQ(list->items[2].mountPoint, "/proc");
    EXPECT_STREQ(list->items[2].reason, "Proc partition");
    EXPECT_STREQ(list->items[3].mountPoint, "/mnt/a b");
    EXPECT_STREQ(list->items[3].reason, "Not writable");
}

TEST(PartitionClassifyTest, LongestMountPointThatFits) {
    std::string longest = "/" + std::string(NATIVE_MAX_PATH - 2, 'x');
    std::unique_ptr<PartitionList> list = Partition_BuildList({{LOCAL, "ufs", longest}});
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(std::strlen(list->items[0].mountPoint), NATIVE_MAX_PATH - 1);
    EXPECT_EQ(list->items[0].mountPoint, longest);
}

TEST(PartitionClassifyTest, FailuresSayWhy) {
    struct Case {
        const char *name;
        std::vector<MountEntry> table;
        const char *message;
    } cases[] = {
        {"empty table", {}, "Partition_Open: Unable to getmntinfo()\n"},
        {"mount point one byte too long",
         {{LOCAL, "ufs", "/"}, {LOCAL, "ufs", "/" + std::string(NATIVE_MAX_PATH - 1, 'x')}},
         "NATIVE_MAX_PATH is too small.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        std::unique_ptr<PartitionList> list = Partition_BuildList(c.table);
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(list, nullptr);
        EXPECT_EQ(written, c.message);
    }
}

} // namespace
