/*
 * DiagnosticsTest.cpp --
 *
 *	The warning and panic logs.
 */

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "lib/diagnostics/Diagnostics.h"

namespace {

TEST(DiagnosticsTest, WarningWritesItsLineOnceWithNoNewlineAdded)
{
    testing::internal::CaptureStderr();
    Warning("NOT TESTED (warning) %s:%d\n", "fileIOPosix.cpp", 42);
    // Without a trailing newline in the format, the exact comparison below would expose one added
    // by Warning.
    Warning("no newline %s", "here");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: NOT TESTED (warning) fileIOPosix.cpp:42\nWarning: no newline here");
}

TEST(DiagnosticsDeathTest, PanicAndFailedAssertionsEndWithStatus255)
{
    using testing::HasSubstr;
    // The statement runs in a child process, so its exit leaves the test running; StrEq compares
    // all the child wrote to stderr.
    EXPECT_EXIT(Panic("ASSERT FAILED %s:%d\n", "wiper.cpp", 7), testing::ExitedWithCode(255),
                testing::StrEq("Panic: ASSERT FAILED wiper.cpp:7\n"));
    // Only the start and the file name with its colon are matched, so edits that move this line do
    // not break the test.
    EXPECT_EXIT(ET_ASSERT(1 + 1 == 3), testing::ExitedWithCode(255),
                testing::AllOf(testing::StartsWith("Panic: ASSERT FAILED "),
                               HasSubstr("DiagnosticsTest.cpp:")));
}

} // namespace
