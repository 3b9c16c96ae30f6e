/*
 * FileIOTest.cpp --
 *
 *	The file I/O layer on small files in a private temporary directory,
 *	and on pipes for the interrupted transfers.
 */

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "lib/file/fileIOPosix.h"

namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

/* An unprivileged user for the permission cases. */
constexpr uid_t NOBODY = 65534;

// Gives each test its own new directory and an invalid handle in file_. A test may leave file_
// open or close it itself: TearDown closes it only while it is still valid, then removes the
// directory with all it holds.
class FileIOTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/orlith-fileio.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // File_Open panics on a handle that already looks valid, so a handle has to be invalidated
        // before its first use.
        File_Invalidate(file_);
    }
    void TearDown() override
    {
        // File_Close leaves the handle invalid, so a file that the test has closed is not closed a
        // second time here.
        if (File_IsValid(file_)) {
            File_Close(file_);
        }
        std::filesystem::remove_all(dir_);
    }
    // Only joins the strings, so name may also lead into a subdirectory, as "moved/taken" does.
    std::string Path(const char *name) const { return dir_ + "/" + name; }
    // Has to return void because ASSERT_EQ leaves the function with a plain return. A failure
    // therefore ends only this helper; the calling test runs on with the failure recorded.
    void MakeFile(const char *name, const std::string &bytes) const
    {
        FileHandle file;
        File_Invalidate(file);
        ASSERT_EQ(File_Open(file, Path(name).c_str(), FILE_ACCESS_WRITE, CREATE_OR_TRUNCATE),
                  FILE_SUCCESS);
        ASSERT_EQ(File_Write(file, bytes.data(), bytes.size()), FILE_SUCCESS);
        File_Close(file);
    }

    std::string dir_;
    FileHandle file_;
};

/* Every action against an existing name, a missing name and a missing
 * directory: only CREATE_NEW on an existing name answers FILE_EXISTS. */
TEST_F(FileIOTest, OpenAnswersExistsOnlyForCreateNewOnAnExistingName)
{
    // The three bytes matter at the end of the test: TRUNCATE_EXISTING has to bring the size from
    // 3 down to 0.
    MakeFile("there", "abc");
    struct Case {
        const char *name;
        FileOpenAction action;
        FileResult result;
        // Compared only in the rows that fail; the 0 of the success rows is not looked at.
        int error;
    } cases[] = {
        {"there", CREATE_NEW, FILE_EXISTS, EEXIST},
        {"there", OPEN_EXISTING, FILE_SUCCESS, 0},
        {"there", OPEN_OR_CREATE, FILE_SUCCESS, 0},
        {"missing", OPEN_EXISTING, FILE_ERROR, ENOENT},
        {"missing", TRUNCATE_EXISTING, FILE_ERROR, ENOENT},
        {"no-such-dir/wiper0", CREATE_NEW, FILE_ERROR, ENOENT},
        {"no-such-dir/wiper0", CREATE_OR_TRUNCATE, FILE_ERROR, ENOENT},
    };
    // The rows share one directory. Neither action tried on "missing" may create it, so the second
    // of those rows still finds no such name. In "no-such-dir" it is the parent that is missing,
    // which gives ENOENT even for the creating actions.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " action " + std::to_string(c.action));
        FileHandle file;
        File_Invalidate(file);
        // A successful call need not reset errno, so a value left by an earlier row could
        // otherwise pass for this row's error.
        errno = 0;
        EXPECT_EQ(File_Open(file, Path(c.name).c_str(), FILE_ACCESS_WRITE, c.action), c.result);
        if (c.result == FILE_SUCCESS) {
            EXPECT_TRUE(File_IsValid(file));
            File_Close(file);
        } else {
            EXPECT_EQ(errno, c.error);
            EXPECT_FALSE(File_IsValid(file));
            // A failed open must leave no trace of the request: the access flags passed in are not
            // kept either.
            EXPECT_EQ(file.flags, 0u);
        }
    }
    /* TRUNCATE_EXISTING empties the file. */
    ASSERT_EQ(File_Open(file_, Path("there").c_str(), FILE_ACCESS_WRITE, TRUNCATE_EXISTING),
              FILE_SUCCESS);
    EXPECT_EQ(File_GetSize(file_), 0);
}

/* Runs body in a child process as an unprivileged user and answers its
 * exit status (the body's result), or skips when not run as root. */
#define AS_NOBODY(body)                                                                            \
    do {                                                                                           \
        if (geteuid() != 0) {                                                                      \
            GTEST_SKIP() << "needs root to switch to an unprivileged user";                        \
        }                                                                                          \
        EXPECT_EXIT(                                                                               \
            {                                                                                      \
                if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0) {                                  \
                    _exit(99);                                                                     \
                }                                                                                  \
                body                                                                               \
            },                                                                                     \
            testing::ExitedWithCode(0), "");                                                       \
    } while (0)

TEST_F(FileIOTest, CreateNewWithoutPermissionIsAnErrorNotExists)
{
    // mkdtemp makes the directory with mode 0700. With 0755 the unprivileged user can reach into
    // it but not create a name there, so EACCES comes from the missing write permission.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    std::string path = Path("wiper0");
    // The child reports only through its exit status: 0 when every condition holds, 1 when one
    // does not, 99 when the change of user failed. The macro takes a single argument, so a comma
    // outside parentheses in the body would split it.
    AS_NOBODY({
        FileHandle file;
        File_Invalidate(file);
        FileResult result =
            File_Open(file, path.c_str(), FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN, CREATE_NEW);
        _exit(result == FILE_ERROR && errno == EACCES && !File_IsValid(file) ? 0 : 1);
    });
}

/* A name that opens but cannot be unlinked (a root-owned file in a sticky
 * world-writable directory): FILE_ERROR with unlink's errno, the handle
 * invalid and the descriptor closed. */
TEST_F(FileIOTest, DeleteAfterOpenThatCannotUnlinkKeepsUnlinksErrno)
{
    // The test runs as root when the body is reached, so root owns this file and the unprivileged
    // user does not.
    MakeFile("rootfile", "x");
    // Write permission for all lets the open itself succeed, so that the failure comes from the
    // unlink.
    ASSERT_EQ(chmod(Path("rootfile").c_str(), 0666), 0);
    // In a sticky directory only the owner of the file, the owner of the directory or root may
    // remove a name; others get EPERM although the directory is writable for all.
    ASSERT_EQ(chmod(dir_.c_str(), 01777), 0);
    std::string path = Path("rootfile");
    // dup answers the lowest free descriptor. If before is 5 and File_Open left its descriptor
    // open, that one would hold 5 and after would be 6. errno is copied before the second dup,
    // which could overwrite it.
    AS_NOBODY({
        int before = dup(0);
        close(before);
        FileHandle file;
        File_Invalidate(file);
        FileResult result = File_Open(file, path.c_str(),
                                      FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN, OPEN_EXISTING);
        int error = errno;
        int after = dup(0); /* the lowest free descriptor again: none leaked */
        _exit(result == FILE_ERROR && error == EPERM && !File_IsValid(file) && after == before ? 0
                                                                                               : 1);
    });
    // Reached only as root, since the skip in AS_NOBODY returns from the whole test. The failed
    // unlink must have left the name in place.
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FileIOTest, DeleteAfterOpenLeavesANamelessFileThatTakesWrites)
{
    std::string path = Path("wiper0");
    ASSERT_EQ(
        File_Open(file_, path.c_str(), FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN, CREATE_NEW),
        FILE_SUCCESS);
    // The name is gone while the descriptor is still open; from here on the file can be reached
    // only through file_.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
    std::vector<char> zeros(65536);
    uint32_t written = 0;
    EXPECT_EQ(File_Write(file_, zeros.data(), zeros.size(), &written), FILE_SUCCESS);
    EXPECT_EQ(written, zeros.size());
    EXPECT_EQ(File_GetSize(file_), 65536);
    struct stat info;
    ASSERT_EQ(fstat(file_.fd, &info), 0);
    // A link count of 0 means that no other name is left either, so the system frees the file at
    // the last close.
    EXPECT_EQ(info.st_nlink, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Unlike FILE_UNBUFFERED, the delete flag stays in the handle's flags.
    EXPECT_EQ(File_GetFlags(file_), FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN);
    // Kept aside because File_Close invalidates the handle, and the number is needed for the check
    // after it.
    int fd = file_.fd;
    EXPECT_EQ(File_Close(file_), 0);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1); /* the descriptor, and so the file, is gone */
}

/* In a folder held open, the file is made and its name removed in that
 * folder, even when another folder has taken the path since; an existing
 * name there is FILE_EXISTS. */
TEST_F(FileIOTest, OpenAtWorksInTheFolderHeldNotAtItsPath)
{
    std::string pinned = Path("pinned");
    std::string moved = Path("moved");
    ASSERT_EQ(mkdir(pinned.c_str(), 0700), 0);
    // The descriptor stands for the directory itself, not for its path. After the rename it refers
    // to "moved", while a new, empty directory answers to "pinned".
    int folder = open(pinned.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(rename(pinned.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(pinned.c_str(), 0700), 0); /* another folder at the path */
    MakeFile("moved/taken", "x");

    // "taken" exists only in the moved folder. An open that went by the old path would find no
    // such name and succeed instead of answering FILE_EXISTS.
    EXPECT_EQ(
        File_OpenAt(file_, folder, "taken", FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN, CREATE_NEW),
        FILE_EXISTS);
    EXPECT_FALSE(File_IsValid(file_));
    ASSERT_EQ(File_OpenAt(file_, folder, "wiper0", FILE_ACCESS_WRITE | FILE_DELETE_AFTER_OPEN,
                          CREATE_NEW),
              FILE_SUCCESS);
    // Together these checks show where the work was done: nothing appeared in the new folder, and
    // in the held one the new name is gone while "taken" was not touched.
    EXPECT_TRUE(std::filesystem::is_empty(pinned));
    EXPECT_FALSE(std::filesystem::exists(moved + "/wiper0"));
    EXPECT_TRUE(std::filesystem::exists(moved + "/taken"));
    struct stat info;
    ASSERT_EQ(fstat(file_.fd, &info), 0);
    EXPECT_EQ(info.st_nlink, 0u);
    File_Close(file_);
    // File_Close covers only the new file; the folder's descriptor remains the test's own to
    // close.
    close(folder);
}

TEST_F(FileIOTest, UnbufferedWarnsOnceAndIsNotKeptInTheFlags)
{
    std::string path = Path("u");
    testing::internal::CaptureStderr();
    // FILE_UNBUFFERED is the one flag to be dropped. The extra bit 0x100 has to come through
    // unchanged, which shows that the other bits are not masked away.
    FileResult result =
        File_Open(file_, path.c_str(),
                  FILE_ACCESS_READ | FILE_ACCESS_WRITE | FILE_UNBUFFERED | 0x100, OPEN_OR_CREATE);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, FILE_SUCCESS);
    EXPECT_EQ(err, "Warning: FILEIO: Reverting to buffered IO for file " + path + "\n");
    EXPECT_EQ(File_GetFlags(file_), FILE_ACCESS_READ | FILE_ACCESS_WRITE | 0x100);
    // O_ACCMODE leaves only the access mode of the open descriptor: the read and write flags
    // together have to become O_RDWR.
    EXPECT_EQ(fcntl(file_.fd, F_GETFL) & O_ACCMODE, O_RDWR);
}

TEST_F(FileIOTest, ReadPastTheEndAnswersEofWithTheBytesRead)
{
    MakeFile("four", "wxyz");
    ASSERT_EQ(File_Open(file_, Path("four").c_str(), FILE_ACCESS_READ, OPEN_EXISTING),
              FILE_SUCCESS);
    char buffer[10] = {};
    // Starts at a value the call cannot give for this file, so the 4 below must have been stored
    // by File_Read.
    uint32_t read = 99;
    // Ten bytes are asked for and four are there: the answer is FILE_EOF, yet the four bytes are
    // delivered and counted.
    EXPECT_EQ(File_Read(file_, buffer, sizeof buffer, &read), FILE_EOF);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    EXPECT_EQ(File_Seek(file_, 1, SEEK_FROM_START), 1);
    // From offset 1 exactly three bytes are left. A request that is met in full is a success, even
    // when it stops right at the end of the file.
    EXPECT_EQ(File_Read(file_, buffer, 3, &read), FILE_SUCCESS);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
    // The new offset counts from the start of the file whatever the origin: 4 - 2 = 2, then 2 + 1
    // = 3. The last seek would land before the start and answers -1.
    EXPECT_EQ(File_Seek(file_, -2, SEEK_FROM_END), 2);
    EXPECT_EQ(File_Seek(file_, 1, SEEK_FROM_CURRENT), 3);
    EXPECT_EQ(File_Seek(file_, -9, SEEK_FROM_START), -1);
}

/* A length of 0 makes no call: on a read-only descriptor a write of one
 * byte fails, a write of none succeeds. */
TEST_F(FileIOTest, WriteOfNothingMakesNoCall)
{
    MakeFile("ro", "abc");
    int fd = open(Path("ro").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FileHandle file = File_FromDescriptor(fd, O_RDONLY);
    // Starts at 7 to show that the count is set to 0 even when there is nothing to write.
    uint32_t written = 7;
    EXPECT_EQ(File_Write(file, "z", 0, &written), FILE_SUCCESS);
    EXPECT_EQ(written, 0u);
    errno = 0;
    // The same descriptor now refuses a real write, which proves that the success above did not
    // come from write itself.
    EXPECT_EQ(File_Write(file, "z", 1, &written), FILE_ERROR);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(written, 0u);
    File_Close(file);
}

TEST_F(FileIOTest, TruncateAnswersTrueForSuccess)
{
    ASSERT_EQ(File_Open(file_, Path("t").c_str(), FILE_ACCESS_READ | FILE_ACCESS_WRITE, CREATE_NEW),
              FILE_SUCCESS);
    ASSERT_EQ(File_Write(file_, "0123456789", 10), FILE_SUCCESS);
    // The answer is a bool, true for success, whereas File_Close and File_Sync answer 0 for
    // success. Callers must not mix up the two conventions.
    EXPECT_EQ(File_Truncate(file_, 4), true);
    EXPECT_EQ(File_GetSize(file_), 4);
    int fd = open(Path("t").c_str(), O_RDONLY);
    // A second descriptor on the same file, without write access, is what makes the truncation
    // fail.
    FileHandle readOnly = File_FromDescriptor(fd, O_RDONLY);
    EXPECT_EQ(File_Truncate(readOnly, 1), false);
    EXPECT_EQ(File_Close(readOnly), 0);
    // Closing sets the descriptor to -1, so a second close fails harmlessly instead of hitting a
    // descriptor number that may have been given out again.
    EXPECT_FALSE(File_IsValid(readOnly));
    EXPECT_EQ(File_Close(readOnly), -1); /* close(-1) */
    // Asking an invalid handle for its size answers -1, while File_GetFlags on such a handle
    // panics.
    EXPECT_EQ(File_GetSize(readOnly), -1);
}

TEST_F(FileIOTest, SyncSchedulesAllFileSystemsWithAWarning)
{
    ASSERT_EQ(File_Open(file_, Path("s").c_str(), FILE_ACCESS_WRITE, CREATE_NEW), FILE_SUCCESS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(File_Sync(file_), 0);
    // The text is compared as a whole, so a single warning must be the only output of the call.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: FILEIO: Using sync instead of fsync.\n");
}

TEST_F(FileIOTest, AccessAndBlockSize)
{
    MakeFile("f", "x");
    // Without an execute bit for anyone, the execute check below fails even when the tests run as
    // root.
    ASSERT_EQ(chmod(Path("f").c_str(), 0600), 0);
    EXPECT_EQ(File_Access(Path("f").c_str(), FILE_ACCESS_MODE_EXISTS), FILE_SUCCESS);
    EXPECT_EQ(File_Access(Path("f").c_str(), FILE_ACCESS_MODE_READ | FILE_ACCESS_MODE_WRITE),
              FILE_SUCCESS);
    EXPECT_EQ(File_Access(Path("f").c_str(), FILE_ACCESS_MODE_EXECUTE), FILE_ERROR);
    EXPECT_EQ(File_Access(Path("none").c_str(), FILE_ACCESS_MODE_EXISTS), FILE_ERROR);
    uint32_t size = 1;
    // A missing file still answers FILE_SUCCESS; the only sign of failure is the size 0. Callers
    // have to check the size and not the result.
    EXPECT_EQ(File_GetBlockSize(Path("none").c_str(), &size), FILE_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(File_GetBlockSize(Path("f").c_str(), &size), FILE_SUCCESS);
    struct stat info;
    ASSERT_EQ(stat(Path("f").c_str(), &info), 0);
    EXPECT_EQ(size, static_cast<uint32_t>(info.st_blksize));
    // The size pointer may be null.
    EXPECT_EQ(File_GetBlockSize(Path("f").c_str(), nullptr), FILE_SUCCESS);
}

TEST(FileIOFromDescriptorTest, AccessFlagsFromTheOpenFlags)
{
    // Only the access mode is carried over: O_APPEND and O_CREAT leave no trace in the flags.
    EXPECT_EQ(File_FromDescriptor(5, O_RDWR | O_APPEND).flags,
              FILE_ACCESS_READ | FILE_ACCESS_WRITE);
    EXPECT_EQ(File_FromDescriptor(5, O_WRONLY | O_CREAT).flags, FILE_ACCESS_WRITE);
    // A read-only descriptor gets no flag at all, not FILE_ACCESS_READ, so code that tests the
    // flags cannot recognise it as readable.
    EXPECT_EQ(File_FromDescriptor(5, O_RDONLY).flags, 0u);
    EXPECT_EQ(File_FromDescriptor(5, O_RDONLY).fd, 5);
}

TEST(FileIODeathTest, MisusedHandlesPanic)
{
    FileHandle file;
    File_Invalidate(file);
    // The matcher has to fit the child's whole stderr; the pattern leaves the path and line number
    // of the assertion open.
    EXPECT_EXIT(File_GetFlags(file), testing::ExitedWithCode(255),
                MatchesRegex("Panic: ASSERT FAILED .*fileIOPosix.cpp:[0-9]+\n"));
    // Descriptor 0 makes the handle count as valid. Opening over it would lose the descriptor it
    // holds, so File_Open panics before the path matters.
    file.fd = 0;
    EXPECT_EXIT(File_Open(file, "/nonexistent", FILE_ACCESS_READ, OPEN_EXISTING),
                testing::ExitedWithCode(255),
                MatchesRegex("Panic: ASSERT FAILED .*fileIOPosix.cpp:[0-9]+\n"));
}

/* --- transfers interrupted by a signal -------------------------------- */

std::atomic<int> alarms{0};

// The handler has to exist even though it only counts: by default SIGALRM ends the process. The
// counter is atomic because the helper thread reads it while the test's thread is interrupted.
void CountAlarm(int)
{
    alarms++;
}

/* A SIGALRM every 5 ms, delivered to the test's thread (the helper thread
 * blocks it) and caught without SA_RESTART, so a blocked read or write
 * fails with EINTR. */
class InterruptTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(pipe(fds_), 0);
        struct sigaction action = {};
        action.sa_handler = CountAlarm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        // Installed before the timer starts, as the first alarm would otherwise meet the default
        // action.
        ASSERT_EQ(sigaction(SIGALRM, &action, &old_), 0);
        // The counter is shared by the tests, and Helper waits for it to reach 4, so each test has
        // to start from 0.
        alarms = 0;
        // The first pair is the interval and the second the delay to the first alarm, both 0 s and
        // 5000 microseconds. A zero delay would leave the timer off.
        struct itimerval every = {{0, 5000}, {0, 5000}};
        ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
    }
    void TearDown() override
    {
        struct itimerval off = {};
        // The timer is stopped before the old handler returns, so that no further alarm is raised
        // for the restored action.
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &old_, nullptr);
        // The tests wrap these descriptors in handles but do not close them, so they are closed
        // once, here.
        close(fds_[0]);
        close(fds_[1]);
    }

    /* Starts the helper with SIGALRM blocked; it waits until the test's
     * thread has been interrupted a few times (for at most 10 s). */
    template <typename Work> std::thread Helper(Work work)
    {
        sigset_t alarm, old;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        // A new thread inherits the signal mask of its creator. Blocking the signal before the
        // thread starts leaves no moment in which the helper could take an alarm meant for the
        // test's thread.
        pthread_sigmask(SIG_BLOCK, &alarm, &old);
        // work is copied into the thread, as Helper returns while the thread is still running.
        std::thread helper([work] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (alarms < 4 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            work();
        });
        // Without this the test's thread would keep SIGALRM blocked too, and no transfer would be
        // interrupted.
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        // The caller has to join the thread; destroying a std::thread that is still joinable ends
        // the program.
        return helper;
    }

    int fds_[2];
    struct sigaction old_;
};

TEST_F(InterruptTest, ReadIsCompleted)
{
    int writeEnd = fds_[1];
    std::thread helper = Helper([writeEnd] { (void)!write(writeEnd, "0123456789", 10); });
    FileHandle file = File_FromDescriptor(fds_[0], O_RDONLY);
    char buffer[10];
    uint32_t read = 0;
    testing::internal::CaptureStderr();
    // The pipe is empty, so the read blocks until the helper writes, which it normally does only
    // after four alarms. File_Read has to repeat the interrupted call and still deliver all ten
    // bytes.
    FileResult result = File_Read(file, buffer, sizeof buffer, &read);
    std::string err = testing::internal::GetCapturedStderr();
    helper.join();
    EXPECT_EQ(result, FILE_SUCCESS);
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // The plus asks for at least one warning, which proves that an interruption was really met;
    // how many there are depends on timing.
    EXPECT_THAT(err,
                MatchesRegex("(Warning: NOT TESTED \\(warning\\) .*fileIOPosix.cpp:[0-9]+\n)+"));
}

TEST_F(InterruptTest, WriteIsCompleted)
{
    /* More than the pipe holds, so the writer blocks until the helper
     * drains it. */
    std::vector<char> data(1 << 18);
    for (size_t i = 0; i < data.size(); i++) {
        // Cut to one byte, i * 7 takes all 256 values before it repeats, so bytes lost or moved
        // within the stream show up in the comparison.
        data[i] = static_cast<char>(i * 7);
    }
    std::vector<char> received;
    int readEnd = fds_[0];
    // received is filled by the helper through a reference, so the test must not look at it before
    // the join.
    std::thread helper = Helper([readEnd, &received, &data] {
        char chunk[4096];
        // The loop goes by the number of bytes, since the write end stays open until TearDown and
        // no end of file would arrive.
        while (received.size() < data.size()) {
            ssize_t n = read(readEnd, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            received.insert(received.end(), chunk, chunk + n);
        }
    });
    FileHandle file = File_FromDescriptor(fds_[1], O_WRONLY);
    uint32_t written = 0;
    testing::internal::CaptureStderr();
    // A write interrupted after moving some bytes answers a short count, and one interrupted
    // before moving any fails with EINTR. File_Write has to go on from the right offset in both
    // cases.
    FileResult result = File_Write(file, data.data(), data.size(), &written);
    std::string err = testing::internal::GetCapturedStderr();
    helper.join();
    EXPECT_EQ(result, FILE_SUCCESS);
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(received == data);
    EXPECT_THAT(err, HasSubstr("Warning: NOT TESTED (warning) "));
}

} // namespace
