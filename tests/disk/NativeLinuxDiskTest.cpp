/*
 * NativeLinuxDiskTest.cpp --
 *
 *	Native_StatFs on a real ext2 test image, against the figures that
 *	dumpe2fs read from the image before: partition.sh runs it in the disk
 *	sandbox with ORLITH_DISK_EXT2 naming the mount point and
 *	ORLITH_DISK_EXT2_FIGURES holding "block size, free blocks, reserved
 *	blocks". Without them it is skipped.
 */

#include "toolbox/disk/Linux/nativeLinux.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TEST(NativeLinuxDiskTest, StatFsOfAnExt2Image)
{
    const char *mountPoint = std::getenv("ORLITH_DISK_EXT2");
    const char *figures = std::getenv("ORLITH_DISK_EXT2_FIGURES");
    if (!mountPoint || !figures) {
        GTEST_SKIP() << "run by tests/disk/partition.sh on its ext2 image";
    }
    long long blockSize = 0, freeBlocks = 0, reserved = 0;
    ASSERT_EQ(std::sscanf(figures, "%lld %lld %lld", &blockSize, &freeBlocks, &reserved), 3)
        << figures;

    int folder = open(mountPoint, O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    NativeFsStats before{};
    ASSERT_TRUE(Native_StatFs(folder, before));
    EXPECT_EQ(before.blockSize, blockSize);
    EXPECT_EQ(before.freeBlocks, freeBlocks);
    EXPECT_EQ(before.freeBlocks - before.availableBlocks, reserved);
    EXPECT_LE(before.blocks * before.blockSize, 16LL << 20);
    EXPECT_GT(before.blocks, before.freeBlocks);

    /* A file of 1 MiB, on the disk, takes at least its size in blocks from
     * both counts. */
    std::string path = std::string(mountPoint) + "/statfs-probe";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> zeros(1 << 20);
    ASSERT_EQ(write(fd, zeros.data(), zeros.size()), static_cast<ssize_t>(zeros.size()));
    ASSERT_EQ(fsync(fd), 0);
    close(fd);
    NativeFsStats after{};
    ASSERT_TRUE(Native_StatFs(folder, after));
    close(folder);
    unlink(path.c_str());
    long long used = (1LL << 20) / blockSize;
    EXPECT_LE(after.freeBlocks, before.freeBlocks - used);
    EXPECT_LE(after.availableBlocks, before.availableBlocks - used);
    EXPECT_EQ(after.freeBlocks - after.availableBlocks, reserved);
}

} // namespace
