/*
 * NativeLinuxDiskTest.cpp --
 *
 *	Native_StatFs on a real ext2 test image, against the figures that
 *	dumpe2fs read from the image before: partition.sh runs it in the disk
 *	sandbox with ORLITH_DISK_EXT2 naming the mount point and
 *	ORLITH_DISK_EXT2_FIGURES holding "block size, free blocks, reserved
 *	blocks". Without them it is skipped.
 *
 *	The stamp of the mount table and the covered mounts, on tmpfs mounts
 *	that the test makes under ORLITH_DISK_SCRATCH: partition.sh runs it
 *	so in its private mount namespace, as root. Without it it is skipped.
 */

#include "toolbox/disk/Linux/nativeLinux.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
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

/* The covered marks of the entries at path, in the table's order. */
std::vector<bool> CoveredAt(const std::string &path)
{
    std::vector<MountEntry> entries;
    EXPECT_TRUE(Native_ReadMountTable(entries));
    std::vector<bool> covered;
    for (const MountEntry &entry : entries) {
        if (entry.mountPoint == path) {
            covered.push_back(entry.covered);
        }
    }
    return covered;
}

/* Each change of the mount table is seen by a stamp taken before it, and
 * nothing by a stamp of a table that stays as it is; the kernel's own
 * mount table says which mounts others cover. */
TEST(NativeLinuxDiskTest, StampAndCoverOfRealMounts)
{
    const char *scratchDir = std::getenv("ORLITH_DISK_SCRATCH");
    if (!scratchDir) {
        GTEST_SKIP() << "run by tests/disk/partition.sh in its private namespace";
    }
    const std::string scratch = scratchDir;
    const std::string a = scratch + "/a", b = scratch + "/b", inner = scratch + "/b/c";
    auto tmpfs = [](const std::string &path) {
        return mount("orlith-test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
    };
    ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);

    struct Step {
        const char *what;
        std::function<bool()> action;
        bool changed;
    } steps[] = {
        {"nothing", [] { return true; }, false},
        {"a mount", [&] { return tmpfs(a); }, true},
        {"a mount on the same folder", [&] { return tmpfs(a); }, true},
        {"a mount inside a folder", [&] { return tmpfs(inner); }, true},
        {"a mount on the folder above it",
         [&] { return tmpfs(b) && mkdir(inner.c_str(), 0755) == 0; }, true},
        {"a remount read-only",
         [&] { return mount(nullptr, a.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; },
         true},
        {"an unmount", [&] { return umount(a.c_str()) == 0; }, true},
        {"nothing again", [] { return true; }, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        NativeMountStamp stamp;
        Native_StampMountTable(stamp);
        EXPECT_FALSE(Native_MountTableChanged(stamp));
        ASSERT_TRUE(step.action()) << std::strerror(errno);
        EXPECT_EQ(Native_MountTableChanged(stamp), step.changed);
        EXPECT_EQ(Native_MountTableChanged(stamp), step.changed); /* seen once, kept */
        Native_EndStamp(stamp);
    }
    /* Left: a, the tmpfs under b/c hidden by b, and b. */
    EXPECT_EQ(CoveredAt(a), std::vector<bool>{false});
    EXPECT_EQ(CoveredAt(inner), std::vector<bool>{true});
    EXPECT_EQ(CoveredAt(b), std::vector<bool>{false});
    ASSERT_EQ(tmpfs(a), true);
    EXPECT_EQ(CoveredAt(a), (std::vector<bool>{true, false}));
    for (const std::string &path : {a, a, b, inner}) {
        umount2(path.c_str(), MNT_DETACH);
    }
}

} // namespace
