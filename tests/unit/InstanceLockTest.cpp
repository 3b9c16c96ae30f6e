/*
 * InstanceLockTest.cpp --
 *
 *	The single-instance lock (InstanceLock.h): the file name of a
 *	display, the choice and refusal of folders, the lock itself and the
 *	holder's record.
 */

#include "toolbox/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

/* A fresh folder for each test, removed afterwards. */
class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "instance-lock-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the string's own buffer. base_
        // is set only after it succeeds; otherwise TearDown gets an empty path and removes
        // nothing.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override { fs::remove_all(base_); }

    /* A folder below the test's own, with a mode. */
    std::string Folder(const std::string &name, mode_t mode)
    {
        std::string path = base_ + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), mode), 0);
        // The umask takes bits away from the mode given to mkdir: with 022, 0770 would become 0750
        // and the folder would no longer be group-writable. chmod sets the mode exactly.
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path;
    }

    std::string base_;
};

// The screen number after the display is dropped, so ":0" and ":0.1" share one lock, while the
// dots of a host name stay. Colons, slashes, blanks and asterisks become underscores, so the name
// cannot lead into another folder.
TEST(InstanceLockFileName, OneNamePerDisplayInSafeCharacters)
{
    const struct {
        const char *display;
        const char *name;
    } cases[] = {
        {":0", "orlith-toolbox-_0.lock"},
        {":0.0", "orlith-toolbox-_0.lock"},
        {":0.1", "orlith-toolbox-_0.lock"},
        {":10", "orlith-toolbox-_10.lock"},
        {"host.example.org:2.0", "orlith-toolbox-host.example.org_2.lock"},
        {"unix/../x:1", "orlith-toolbox-unix_.._x_1.lock"},
        {"a b*c:0", "orlith-toolbox-a_b_c_0.lock"},
        {"", "orlith-toolbox-.lock"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(InstanceLock_FileName(c.display), c.name) << c.display;
    }
}

TEST_F(InstanceLockTest, SecondOpenIsHeldUntilTheHolderCloses)
{
    std::string runtime = Folder("run", 0700);
    InstanceFolders folders{runtime.c_str(), base_ + "/fallback"};
    UniqueFd first;
    UniqueFd second;
    std::string error;
    ASSERT_EQ(InstanceLock_Claim(folders, "t.lock", first, error), InstanceClaim::Claimed) << error;
    ASSERT_TRUE(InstanceLock_WriteRecord(first.Get(), {4242, 0x1e00004}));
    // Both claims come from the same process, so the lock must belong to the open file and not to
    // the process; classic fcntl record locks would let the second claim through.
    ASSERT_EQ(InstanceLock_Claim(folders, "t.lock", second, error), InstanceClaim::Held) << error;
    // A claim that ends as Held still hands out a descriptor, through which the holder's record
    // can be read.
    auto record = InstanceLock_ReadRecord(second.Get());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->pid, 4242);
    EXPECT_EQ(record->window, 0x1e00004UL);
    // Programs the toolbox starts must not inherit the lock.
    EXPECT_TRUE(fcntl(first.Get(), F_GETFD) & FD_CLOEXEC);
    // The fallback folder is not even created while the runtime folder is usable.
    EXPECT_FALSE(fs::exists(base_ + "/fallback"));

    // Closing the descriptor is all it takes to release the lock. The file itself stays, with the
    // old record in it until the next claim.
    first.Reset();
    UniqueFd third;
    EXPECT_EQ(InstanceLock_Claim(folders, "t.lock", third, error), InstanceClaim::Claimed);
    // The ended holder's record is gone with the new claim.
    EXPECT_FALSE(InstanceLock_ReadRecord(third.Get()).has_value());
}

TEST_F(InstanceLockTest, FoldersThatAreNotTheUsersOwnAreRefused)
{
    std::string runtime = Folder("run", 0700);
    std::string shared = Folder("shared", 0770);
    std::string fallback = base_ + "/fallback";
    std::string wideFallback = Folder("wide", 0755);
    // The target is a private folder that would be accepted by itself, so the refusal can only
    // come from the link.
    std::string linkTarget = Folder("target", 0700);
    std::string linkFallback = base_ + "/link";
    ASSERT_EQ(symlink(linkTarget.c_str(), linkFallback.c_str()), 0);
    std::string plainFile = base_ + "/file";
    // Creates an empty file. Its mode is that of a private folder, so only its type can be the
    // reason for the refusal.
    close(open(plainFile.c_str(), O_CREAT | O_WRONLY, 0700));
    std::string strangers = Folder("strangers", 0700);
    // Only root can give a folder away. For an ordinary user the folder stays his own, and the
    // last row then expects the claim to succeed.
    bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(strangers.c_str(), 65534, 65534), 0);
    }

    const struct {
        const char *what;
        const char *runtimeDir;
        std::string fallback;
        InstanceClaim claim;
        std::string lockAt; /* folder where the lock file is, if any */
    } cases[] = {
        {"private runtime folder", runtime.c_str(), fallback, InstanceClaim::Claimed, runtime},
        {"runtime folder group-writable", shared.c_str(), fallback, InstanceClaim::Claimed,
         fallback},
        {"runtime folder missing", "/nonexistent/run", fallback, InstanceClaim::Claimed, fallback},
        {"no runtime folder", nullptr, fallback, InstanceClaim::Claimed, fallback},
        {"fallback of mode 0755", nullptr, wideFallback, InstanceClaim::Failed, ""},
        {"fallback a symbolic link", nullptr, linkFallback, InstanceClaim::Failed, ""},
        {"fallback a file", nullptr, plainFile, InstanceClaim::Failed, ""},
        {"fallback not creatable", nullptr, plainFile + "/sub", InstanceClaim::Failed, ""},
        {"fallback someone else's", nullptr, strangers,
         root ? InstanceClaim::Failed : InstanceClaim::Claimed, root ? "" : strangers},
    };
    // An unusable runtime folder leads on to the fallback, but an unusable fallback ends the claim
    // with Failed and an error text.
    for (const auto &c : cases) {
        UniqueFd lock;
        std::string error;
        EXPECT_EQ(InstanceLock_Claim({c.runtimeDir, c.fallback}, "c.lock", lock, error), c.claim)
            << c.what << ": " << error;
        if (!c.lockAt.empty()) {
            EXPECT_TRUE(fs::exists(c.lockAt + "/c.lock")) << c.what;
            // Three rows use the same fallback folder. Without the removal, a lock file left by
            // one would satisfy the check of the next.
            fs::remove(c.lockAt + "/c.lock");
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
    EXPECT_FALSE(fs::exists(linkTarget + "/c.lock"));
    // The test never makes this folder itself, so its mode shows how the claim created it. The
    // mask 07777 cuts off the file type and keeps the permission and special bits.
    struct stat made;
    ASSERT_EQ(stat(fallback.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0700u);
}

TEST_F(InstanceLockTest, ALockFileThatIsALinkIsNotFollowed)
{
    std::string runtime = Folder("run", 0700);
    std::string elsewhere = base_ + "/elsewhere";
    // The link points to a file that does not exist. Opening it with creation and following the
    // link would make that file, which the last check rules out.
    ASSERT_EQ(symlink(elsewhere.c_str(), (runtime + "/c.lock").c_str()), 0);
    UniqueFd lock;
    std::string error;
    EXPECT_EQ(InstanceLock_Claim({runtime.c_str(), base_ + "/fallback"}, "c.lock", lock, error),
              InstanceClaim::Failed);
    EXPECT_FALSE(fs::exists(elsewhere));
}

// A record is a positive decimal process id, one blank, a nonzero window id in hexadecimal after
// 0x, and one line end. The line end shows that the record was written to its end, so "12 0x1f"
// without it is refused.
TEST_F(InstanceLockTest, OnlyAWholeRecordIsRead)
{
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"12 0x1f\n", true},        {"", false},        {"12 0x1f", false},    {"-1 0x1f\n", false},
        {"0 0x1f\n", false},        {"12 1f\n", false}, {"12 0x\n", false},    {"12 0x0\n", false},
        {"12 0x1f extra\n", false}, {"x 0x1\n", false}, {"12  0x1f\n", false}, {"12 0x-1\n", false},
        {"12 0x1f\n\n", false},
    };
    std::string path = base_ + "/record";
    for (const auto &c : cases) {
        // O_TRUNC empties the file for each row, so nothing of a longer earlier text remains
        // behind a shorter one.
        UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        ASSERT_TRUE(file.Valid());
        ASSERT_EQ(write(file.Get(), c.text, std::strlen(c.text)),
                  static_cast<ssize_t>(std::strlen(c.text)));
        // The write left the file position at the end of the text, so the record has to be read
        // from the start of the file whatever the position is.
        auto record = InstanceLock_ReadRecord(file.Get());
        EXPECT_EQ(record.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(record->pid, 12);
            EXPECT_EQ(record->window, 0x1fUL);
        }
    }
}

} // namespace
