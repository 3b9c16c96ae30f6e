/*
 * HostCallSimTest.cpp --
 *
 *	The simulator back end of the host-call module against a real
 *	orlith-hostsim started for each test on a socket in a fresh temporary
 *	folder: host calls reach the daemon and come back, guests are served
 *	side by side, bad frames cost only their own connection, the
 *	stop signals end the daemon cleanly, and every way of losing the
 *	connection ends the guest with status 1 and a clear message.
 *
 *	Only processes started here are signalled, each by its pid.
 */

#include "host/HostCall.h"
#include "host/HostFrame.h"
#include "host/HostSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../TestTempDir.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef ORLITH_HOSTSIM_PATH
#error "ORLITH_HOSTSIM_PATH must name the orlith-hostsim executable"
#endif

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using namespace std::chrono_literals;

bool Exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

/* Waits until fd is readable, at most timeout. */
bool Readable(int fd, std::chrono::milliseconds timeout)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

std::span<const uint8_t> Bytes(const std::string &text)
{
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

/* One orlith-hostsim, started by the test and stopped by it. */
class SimDaemon {
public:
    explicit SimDaemon(const TempDir &dir)
        : path_(dir.Path() + "/host"), log_(dir.Path() + "/hostsim.log")
    {
    }
    ~SimDaemon()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    /* Starts the daemon and waits (at most 10 s) for its control socket. */
    bool Start()
    {
        pid_ = fork();
        if (pid_ == 0) {
            int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 2);
            execl(ORLITH_HOSTSIM_PATH, ORLITH_HOSTSIM_PATH, path_.c_str(),
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        for (auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
            if (Exists(ControlPath())) {
                return true;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
        }
        return false;
    }

    /* Sends a signal and waits (at most 10 s) for the exit. Returns the
     * wait status, or -1 when the daemon did not end in time. */
    int Stop(int signal)
    {
        kill(pid_, signal);
        for (auto until = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
        }
        return -1;
    }

    /* Waits for a daemon that something else stopped. */
    int Wait()
    {
        int status = -1;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    /* One control command and its reply line. */
    std::string Control(const std::string &line)
    {
        std::string error;
        UniqueFd fd = HostSocket_Connect(ControlPath(), error);
        if (!fd.Valid()) {
            return "(connect: " + error + ")";
        }
        HostSocket_WriteAll(fd.Get(), Bytes(line + "\n"));
        std::string reply;
        char c;
        while (Readable(fd.Get(), 5000ms) && recv(fd.Get(), &c, 1, 0) == 1 && c != '\n') {
            reply += c;
        }
        return reply;
    }

    std::string Log() const
    {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t Pid() const { return pid_; }
    const std::string &Path() const { return path_; }
    std::string ControlPath() const { return path_ + ".ctl"; }

private:
    std::string path_;
    std::string log_;
    pid_t pid_ = -1;
};

class HostCallSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(dir.Path().empty());
        ASSERT_TRUE(daemon.Start()) << daemon.Log();
        setenv(HOSTCALL_SOCKET_VARIABLE, daemon.Path().c_str(), 1);
        HostCall_ResetBackend();
    }
    void TearDown() override
    {
        HostCall_ResetBackend();
        unsetenv(HOSTCALL_SOCKET_VARIABLE);
    }

    /* A guest connection of the test's own, outside the host-call module. */
    UniqueFd RawGuest()
    {
        std::string error;
        UniqueFd fd = HostSocket_Connect(daemon.Path(), error);
        EXPECT_TRUE(fd.Valid()) << error;
        return fd;
    }

    static HostFrameBytes GetPointerFrame()
    {
        return HostFrame_Encode(HostAccess::Read, {HOSTCALL_MAGIC, 0, 4, HOSTCALL_PORT});
    }

    TempDir dir{"orlith-hostsim-test"};
    SimDaemon daemon{dir};
};

TEST_F(HostCallSimTest, HostCallsReachTheDaemonInEveryForm)
{
    HostRegisters version{0, 0, 10 | 0xFFFF0000u, 0};
    ASSERT_TRUE(HostCall_Block(version));
    EXPECT_EQ(HostCall_Backend(), HostBackend::Simulator);
    EXPECT_EQ(version.eax, 6u);
    EXPECT_EQ(version.ebx, HOSTCALL_MAGIC);

    EXPECT_EQ(daemon.Control("pointer grab 16 -1"), "ok");
    EXPECT_EQ(HostCall_Read(HostCommand::GetPointer, 0), 0x0010FFFFu);
    HostCall_Write(HostCommand::SetPointer, 0x00030004);
    EXPECT_EQ(daemon.Control("pointer get"), "ok 3 4");

    EXPECT_EQ(daemon.Control("device add cd0 7 1"), "ok");
    uint32_t ebx = 0;
    EXPECT_EQ(HostCall_Read(HostCommand::GetDevicePiece, 32, &ebx), 1u);
    EXPECT_EQ(ebx, 7u);

    /* The register block keeps EDX's high half both ways: the channel id. */
    HostRegisters open{0, MESSAGE_PROTOCOL_RPCI, 30, 0};
    ASSERT_TRUE(HostCall_Block(open));
    EXPECT_EQ(open.ecx >> 16, MESSAGE_STATUS_SUCCESS);
    EXPECT_NE(open.edx >> 16, 0u);
    EXPECT_EQ(open.edx & 0xFFFF, HOSTCALL_PORT);

    EXPECT_EQ(daemon.Control("version none"), "ok");
    HostRegisters none{0, 0, 10 | 0xFFFF0000u, 0};
    EXPECT_FALSE(HostCall_Block(none));
    EXPECT_NE(none.ebx, HOSTCALL_MAGIC);

    EXPECT_EQ(daemon.Control("calls"), "ok 4=1 5=1 10=2 11=1 30=1");
}

/* A second toolbox must get its answers while the first one runs, or it
 * would hang in its version call before its single-instance check. */
TEST_F(HostCallSimTest, GuestsAreServedSideBySide)
{
    EXPECT_EQ(daemon.Control("pointer grab 1 2"), "ok");
    EXPECT_EQ(HostCall_Read(HostCommand::GetPointer, 0),
              0x00010002u); /* the module's guest connects */

    UniqueFd second = RawGuest();
    ASSERT_EQ(HostSocket_WriteAll(second.Get(), GetPointerFrame()), SocketIo::Ok);
    ASSERT_TRUE(Readable(second.Get(), 5000ms)) << "second guest not served";
    HostFrameBytes answer;
    ASSERT_EQ(HostSocket_ReadAll(second.Get(), answer), SocketIo::Ok);
    HostAccess form;
    HostRegisters regs;
    ASSERT_TRUE(HostFrame_Decode(answer, form, regs));
    EXPECT_EQ(form, HostAccess::Read);
    EXPECT_EQ(regs.eax, 0x00010002u);

    /* Both see the one host: what the first sets, the second reads. */
    HostCall_Write(HostCommand::SetPointer, 0x00070008);
    ASSERT_EQ(HostSocket_WriteAll(second.Get(), GetPointerFrame()), SocketIo::Ok);
    ASSERT_EQ(HostSocket_ReadAll(second.Get(), answer), SocketIo::Ok);
    ASSERT_TRUE(HostFrame_Decode(answer, form, regs));
    EXPECT_EQ(regs.eax, 0x00070008u);

    second.Reset();
    HostCall_ResetBackend();
    EXPECT_EQ(HostCall_Read(HostCommand::GetPointer, 0),
              0x00070008u); /* and a third one after them */
    EXPECT_EQ(daemon.Control("calls"), "ok 4=4 5=1");
    EXPECT_THAT(daemon.Log(), HasSubstr("guest 2 connected"));
}

/* Idle guests hold their connections; none of them keeps a busy guest
 * waiting, however many there are. */
TEST_F(HostCallSimTest, IdleGuestsBlockNobody)
{
    std::vector<UniqueFd> idle;
    for (int i = 0; i < 200; i++) {
        idle.push_back(RawGuest());
        ASSERT_TRUE(idle.back().Valid()) << "guest " << i;
    }
    UniqueFd busy = RawGuest();
    ASSERT_EQ(HostSocket_WriteAll(busy.Get(), GetPointerFrame()), SocketIo::Ok);
    EXPECT_TRUE(Readable(busy.Get(), 5000ms)) << "the guest after 200 idle ones not served";
    EXPECT_EQ(daemon.Control("calls"), "ok 4=1");
}

/* Out of descriptors, a new guest is closed at once instead of left
 * waiting in the listen queue; the guests already there go on. */
TEST_F(HostCallSimTest, GuestBeyondTheDescriptorLimitIsRefusedAtOnce)
{
    rlimit small = {40, 40};
    ASSERT_EQ(prlimit(daemon.Pid(), RLIMIT_NOFILE, &small, nullptr), 0);
    std::vector<UniqueFd> guests;
    bool refused = false;
    for (int i = 0; i < 60 && !refused; i++) {
        guests.push_back(RawGuest());
        /* A refused guest may be closed before its request goes out. */
        if (HostSocket_WriteAll(guests.back().Get(), GetPointerFrame()) != SocketIo::Ok) {
            refused = true;
            break;
        }
        ASSERT_TRUE(Readable(guests.back().Get(), 5000ms)) << "guest " << i << " left waiting";
        char byte;
        refused = recv(guests.back().Get(), &byte, 1, MSG_PEEK) <= 0;
    }
    EXPECT_TRUE(refused);
    EXPECT_THAT(daemon.Log(), HasSubstr("guest refused: Too many open files"));
    ASSERT_EQ(HostSocket_WriteAll(guests.front().Get(), GetPointerFrame()), SocketIo::Ok);
    EXPECT_TRUE(Readable(guests.front().Get(), 5000ms));
}

TEST_F(HostCallSimTest, BadFramesDropOnlyTheirConnection)
{
    HostFrameBytes good = GetPointerFrame();
    auto with = [&](size_t at, uint8_t value) {
        std::string bytes(good.begin(), good.end());
        bytes[at] = static_cast<char>(value);
        return bytes;
    };
    struct Case {
        std::string bytes;
        size_t answered; /* bytes of answers before the daemon hangs up */
        const char *logged;
    } cases[] = {
        {with(0, 0), 0, "malformed frame"},
        {with(0, 4), 0, "malformed frame"},
        {with(2, 1), 0, "malformed frame"},
        {std::string(good.begin(), good.end()) + with(3, 9), 20, "malformed frame"},
        {std::string(good.begin(), good.begin() + 7), 0, "(7 of 20 bytes); connection dropped"},
        {std::string(good.begin(), good.end()) + "xyz", 20, "(3 of 20 bytes); connection dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        size_t logBefore = daemon.Log().size();
        UniqueFd guest = RawGuest();
        ASSERT_EQ(HostSocket_WriteAll(guest.Get(), Bytes(c.bytes)), SocketIo::Ok);
        shutdown(guest.Get(), SHUT_WR);
        /* Whatever whole frames came first are answered, then the daemon
         * closes the connection. */
        std::string got;
        char buffer[64];
        ssize_t n;
        while (Readable(guest.Get(), 5000ms) &&
               (n = recv(guest.Get(), buffer, sizeof buffer, 0)) > 0) {
            got.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(got.size(), c.answered);
        EXPECT_THAT(daemon.Log().substr(logBefore), HasSubstr(c.logged));
    }
    EXPECT_EQ(HostCall_Read(HostCommand::GetPointer, 0) >> 16, 0xFF9Cu);
    EXPECT_EQ(daemon.Control("calls"), "ok 4=3");
}

TEST_F(HostCallSimTest, ControlClientsCanSendSeveralLinesAndGarbage)
{
    std::string error;
    UniqueFd fd = HostSocket_Connect(daemon.ControlPath(), error);
    ASSERT_TRUE(fd.Valid()) << error;
    std::string lines = "options set 3\r\n\x01\x02garbage\nversion\n\"unterminated\ncalls";
    ASSERT_EQ(HostSocket_WriteAll(fd.Get(), Bytes(lines)), SocketIo::Ok);
    shutdown(fd.Get(), SHUT_WR); /* the last line has no line feed */
    std::string replies;
    char buffer[256];
    ssize_t n;
    while (Readable(fd.Get(), 5000ms) && (n = recv(fd.Get(), buffer, sizeof buffer, 0)) > 0) {
        replies.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(replies, "ok\n"
                       "error: unknown command \"\x01\x02garbage\"\n"
                       "error: wrong # args: should be \"version N|none\"\n"
                       "error: unterminated quoted word\n"
                       "ok \n");
    HostRegisters options{0, 0, 13, 0};
    ASSERT_TRUE(HostCall_Block(options));
    EXPECT_EQ(options.eax, 3u);
}

TEST_F(HostCallSimTest, StopSignalsEndTheDaemonCleanly)
{
    /* A connected guest and an idle control client must not hold it up. */
    EXPECT_EQ(HostCall_Read(HostCommand::GetPointer, 0) >> 16, 0xFF9Cu);
    std::string error;
    UniqueFd idle = HostSocket_Connect(daemon.ControlPath(), error);
    ASSERT_TRUE(idle.Valid()) << error;

    int status = daemon.Stop(SIGTERM);
    ASSERT_NE(status, -1) << "orlith-hostsim did not stop";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(daemon.Path()));
    EXPECT_FALSE(Exists(daemon.ControlPath()));

    /* SIGINT does the same, and the socket files can be used again. */
    HostCall_ResetBackend();
    ASSERT_TRUE(daemon.Start()) << daemon.Log();
    status = daemon.Stop(SIGINT);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(Exists(daemon.Path()));
    EXPECT_FALSE(Exists(daemon.ControlPath()));
    EXPECT_THAT(daemon.Log(), HasSubstr("stopped"));
}

/* ---------------------------------------------------------------------------
 * A lost connection ends the guest: status 1, one line on standard error
 * naming the socket and the reason, then an empty line.
 */

class HostCallSimDeathTest : public HostCallSimTest {};

TEST_F(HostCallSimDeathTest, DaemonGoneMidSession)
{
    pid_t pid = daemon.Pid();
    EXPECT_EXIT(
        {
            HostCall_Read(HostCommand::GetPointer, 0);
            kill(pid, SIGTERM);
            for (auto until = std::chrono::steady_clock::now() + 10s;
                 std::chrono::steady_clock::now() < until;) {
                HostCall_Read(HostCommand::GetPointer, 0);
            }
        },
        ::testing::ExitedWithCode(1),
        StartsWith("Lost the connection to the simulated host at " + daemon.Path() + ": "));
    int status = daemon.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(HostCallSimDeathTest, NothingListening)
{
    std::string path = dir.Path() + "/nothing";
    EXPECT_EXIT(
        {
            setenv(HOSTCALL_SOCKET_VARIABLE, path.c_str(), 1);
            HostCall_ResetBackend();
            HostCall_Read(HostCommand::GetPointer, 0);
        },
        ::testing::ExitedWithCode(1),
        ::testing::Eq("Unable to connect to the simulated host at " + path +
                      ": No such file or directory.\n\n"));
}

TEST_F(HostCallSimDeathTest, SocketPathTooLong)
{
    std::string path = "/tmp/" + std::string(HOSTSOCKET_MAX_PATH, 'x');
    EXPECT_EXIT(
        {
            setenv(HOSTCALL_SOCKET_VARIABLE, path.c_str(), 1);
            HostCall_ResetBackend();
            HostCall_Write(HostCommand::SetPointer, 0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(": socket path too long ("));
}

/* A host that stops answering ends the guest after the deadline, with a
 * message naming the socket, instead of hanging it for ever. */
TEST_F(HostCallSimDeathTest, StalledHostEndsTheGuestAfterTheDeadline)
{
    pid_t pid = daemon.Pid();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            HostCall_Read(HostCommand::GetPointer, 0);
            kill(pid, SIGSTOP);
            HostCall_Read(HostCommand::GetPointer, 0);
        },
        ::testing::ExitedWithCode(1),
        ::testing::Eq("No answer from the simulated host at " + daemon.Path() +
                      ": none within 10 s.\n\n"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 9s);
    kill(pid, SIGCONT);
}

/* A listening socket of a host of the test's own at path; not valid when
 * it cannot be made. */
UniqueFd Listen(const std::string &path)
{
    sockaddr_un addr;
    socklen_t length;
    std::string error;
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM, 0));
    if (!HostSocket_Address(path, addr, length, error) ||
        bind(listener.Get(), reinterpret_cast<sockaddr *>(&addr), length) != 0 ||
        listen(listener.Get(), 1) != 0) {
        return UniqueFd();
    }
    return listener;
}

/* The interruption watch: a readable descriptor ends a wait for a stalled
 * host at once through the callback. */
TEST_F(HostCallSimDeathTest, InterruptionEndsAWait)
{
    int latch[2];
    ASSERT_EQ(pipe(latch), 0);
    pid_t pid = daemon.Pid();
    auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            HostCall_WatchInterruption(latch[0], [] { _exit(7); });
            if (HostCall_Read(HostCommand::GetPointer, 0) != 0xFF9CFF9Cu) {
                _exit(3);
            }
            kill(pid, SIGSTOP);
            if (write(latch[1], "x", 1) != 1) {
                _exit(5);
            }
            HostCall_Read(HostCommand::GetPointer, 0);
            _exit(4);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    kill(pid, SIGCONT);
    close(latch[0]);
    close(latch[1]);
}

/* An answer that is already there wins over an interruption: a host of
 * the test's own sends the answer of the second call ahead of time and
 * says so through a pipe; only then does the interruption descriptor
 * become readable and the second call go out. */
TEST_F(HostCallSimDeathTest, AnswerThereWinsOverAnInterruption)
{
    std::string path = dir.Path() + "/ahead";
    UniqueFd listener = Listen(path);
    ASSERT_TRUE(listener.Valid());
    int latch[2], sent[2];
    ASSERT_EQ(pipe(latch), 0);
    ASSERT_EQ(pipe(sent), 0);
    pid_t host = fork();
    if (host == 0) {
        UniqueFd peer(accept(listener.Get(), nullptr, nullptr));
        HostFrameBytes request;
        HostSocket_ReadAll(peer.Get(), request);
        HostSocket_WriteAll(peer.Get(), HostFrame_Encode(HostAccess::Write, {0, 0, 5, 0}));
        HostSocket_WriteAll(peer.Get(), HostFrame_Encode(HostAccess::Read, {0x12345678, 0, 4, 0}));
        if (write(sent[1], "x", 1) != 1) {
            _exit(1);
        }
        HostSocket_ReadAll(peer.Get(), request);
        _exit(0);
    }
    EXPECT_EXIT(
        {
            setenv(HOSTCALL_SOCKET_VARIABLE, path.c_str(), 1);
            HostCall_ResetBackend();
            HostCall_WatchInterruption(latch[0], [] { _exit(7); });
            HostCall_Write(HostCommand::SetPointer, 0);
            char byte;
            if (read(sent[0], &byte, 1) != 1 || write(latch[1], "x", 1) != 1) {
                _exit(6);
            }
            _exit(HostCall_Read(HostCommand::GetPointer, 0) == 0x12345678u ? 5 : 3);
        },
        ::testing::ExitedWithCode(5), "");
    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    for (int fd : {latch[0], latch[1], sent[0], sent[1]}) {
        close(fd);
    }
}

/*
 * A host of the test's own that answers the first request with the given
 * bytes and then closes: the ways a broken host can end a connection.
 */
TEST_F(HostCallSimDeathTest, BrokenHostAnswers)
{
    HostFrameBytes write = HostFrame_Encode(HostAccess::Write, {HOSTCALL_MAGIC, 0, 4, 0});
    struct Case {
        std::string answer;
        std::string reason;
    } cases[] = {
        {"", "the host closed it"},
        {std::string(10, '\0'), "short answer (10 of 20 bytes)"},
        {std::string(HOSTFRAME_SIZE, '\x07'), "malformed answer"},
        {std::string(write.begin(), write.end()), "malformed answer"}, /* another form */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        std::string path = dir.Path() + "/broken";
        unlink(path.c_str());
        UniqueFd listener = Listen(path);
        ASSERT_TRUE(listener.Valid());
        pid_t host = fork();
        if (host == 0) {
            UniqueFd peer(accept(listener.Get(), nullptr, nullptr));
            HostFrameBytes request;
            HostSocket_ReadAll(peer.Get(), request);
            HostSocket_WriteAll(peer.Get(), Bytes(c.answer));
            _exit(0);
        }
        EXPECT_EXIT(
            {
                setenv(HOSTCALL_SOCKET_VARIABLE, path.c_str(), 1);
                HostCall_ResetBackend();
                HostCall_Read(HostCommand::GetPointer, 0);
            },
            ::testing::ExitedWithCode(1),
            ::testing::Eq("Lost the connection to the simulated host at " + path + ": " + c.reason +
                          ".\n\n"));
        waitpid(host, nullptr, 0);
    }
}

} // namespace
