/*
 * WiperTest.cpp --
 *
 *	The arithmetic of a wiper step, from given file-system figures. The
 *	steps themselves run only on test images (tests/wiper).
 */

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "toolbox/disk/Wiper.h"

namespace {

constexpr int64_t MiB = 1024 * 1024;

TEST(WiperFiguresTest, FreeTotalProgressAndTheEnd)
{
    struct Case {
        const char *what;
        NativeFsStats stats;
        bool superUser;
        uint64_t freeBytes;
        uint64_t totalBytes;
        bool finished;
        uint32_t progress; /* checked only while not finished */
    } cases[] = {
        {"1000 MiB, 400 free", {MiB, 1000, 400, 400}, false, 400 * MiB, 1000 * MiB, false, 60},
        {"exactly half free",
         {4096, 2000000, 1000000, 1000000},
         false,
         4096000000ull,
         8192000000ull,
         false,
         50},
        {"empty file system",
         {4096, 262144, 262144, 262144},
         false,
         1ull << 30,
         1ull << 30,
         false,
         0},
        {"margin exactly",
         {4096, 262144, 5632, 5632},
         false,
         WIPER_FREE_MARGIN,
         1ull << 30,
         true,
         0},
        {"one block above the margin",
         {4096, 262144, 5633, 5633},
         false,
         WIPER_FREE_MARGIN + 4096,
         1ull << 30,
         false,
         97},
        /* The super user counts the reserve, anybody else does not. */
        {"root counts the reserve",
         {4096, 262144, 7000, 5000},
         true,
         7000 * 4096ull,
         1ull << 30,
         false,
         97},
        {"a user does not", {4096, 262144, 7000, 5000}, false, 5000 * 4096ull, 1ull << 30, true, 0},
        /* A file system filled into its reserve: no free space for a
         * user, so the work ends instead of writing into it. */
        {"negative available for a user",
         {4096, 262144, 7000, -300},
         false,
         0,
         1ull << 30,
         true,
         0},
        {"negative available, root",
         {4096, 262144, 7000, -300},
         true,
         7000 * 4096ull,
         1ull << 30,
         false,
         97},
        /* Figures that make no sense neither divide by zero nor wrap. */
        {"no total", {4096, 0, 0, 0}, false, 0, 0, true, 0},
        {"no total but free", {4096, 0, 10000, 10000}, false, 10000 * 4096ull, 0, false, 0},
        {"more free than total",
         {4096, 10000, 20000, 20000},
         false,
         20000 * 4096ull,
         10000 * 4096ull,
         false,
         0},
        {"negative block size", {-4096, 262144, 7000, 7000}, false, 0, 0, true, 0},
        /* An empty 256 PiB file system: 99 * free does not fit in 64 bits. */
        {"empty 256 PiB",
         {4096, 1ll << 46, 1ll << 46, 1ll << 46},
         false,
         1ull << 58,
         1ull << 58,
         false,
         0},
        {"a quarter used of 256 PiB",
         {4096, 1ll << 46, 3ll << 44, 3ll << 44},
         false,
         3ull << 56,
         1ull << 58,
         false,
         25},
        /* One block used of 4 EiB: 99 * free / total is 98.99..., floor 98. */
        {"one block used of 4 EiB",
         {4096, 1ll << 50, (1ll << 50) - 1, (1ll << 50) - 1},
         false,
         (1ull << 62) - 4096,
         1ull << 62,
         false,
         1},
        /* Counts whose bytes do not fit in 64 bits saturate. */
        {"more bytes than 64 bits hold",
         {1ll << 20, 1ll << 50, 1ll << 49, 1ll << 49},
         false,
         UINT64_MAX,
         UINT64_MAX,
         false,
         0},
        /* 2^31 blocks of 32-bit statfs counts, as 64-bit products. */
        {"large file system",
         {65536, 1ll << 31, 1ll << 30, 1ll << 30},
         false,
         1ull << 46,
         1ull << 47,
         false,
         50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WiperFigures figures = Wiper_Figures(c.stats, c.superUser);
        EXPECT_EQ(figures.freeBytes, c.freeBytes);
        EXPECT_EQ(figures.totalBytes, c.totalBytes);
        EXPECT_EQ(figures.finished, c.finished);
        if (!c.finished) {
            EXPECT_EQ(figures.progress, c.progress);
        }
        EXPECT_LE(figures.progress, 99u);
    }
}

TEST(WiperFiguresTest, ProgressNeverFallsAsTheFreeSpaceShrinks)
{
    uint32_t last = 0;
    for (int64_t freeBlocks = 262144; freeBlocks > 5632; freeBlocks -= 37) {
        WiperFigures figures = Wiper_Figures({4096, 262144, freeBlocks, freeBlocks}, false);
        ASSERT_GE(figures.progress, last) << freeBlocks;
        last = figures.progress;
    }
    EXPECT_EQ(last, 97u);
}

TEST(WiperStepResultTest, EndedAfterTheLastStepOrAnError)
{
    EXPECT_FALSE((WiperStepResult{99, ""}.Ended()));
    EXPECT_TRUE((WiperStepResult{100, ""}.Ended()));
    EXPECT_TRUE((WiperStepResult{0, "error.create"}.Ended()));
}

TEST(WiperNameFileTest, MountPointSlashWiperNumber)
{
    WiperFile file;
    Wiper_NameFile(file, "/", 0);
    EXPECT_STREQ(file.name, "//wiper0");
    Wiper_NameFile(file, "/usr", 3);
    EXPECT_STREQ(file.name, "/usr/wiper3");
    Wiper_NameFile(file, "/media/my disk", 4294967295u);
    EXPECT_STREQ(file.name, "/media/my disk/wiper-1"); /* %d of the number, as on the guest */
}

TEST(WiperNameFileDeathTest, ANameTooLongStopsTheProgram)
{
    WiperFile file;
    std::string mountPoint = "/" + std::string(NATIVE_MAX_PATH - 9, 'm');
    Wiper_NameFile(file, mountPoint.c_str(), 9); /* NATIVE_MAX_PATH - 1 bytes: fits */
    EXPECT_EQ(std::string(file.name), mountPoint + "/wiper9");
    EXPECT_EXIT(Wiper_NameFile(file, mountPoint.c_str(), 10), testing::ExitedWithCode(255),
                testing::MatchesRegex("NATIVE_MAX_PATH is too small\nPanic: ASSERT FAILED .*\n"));
}

} // namespace
