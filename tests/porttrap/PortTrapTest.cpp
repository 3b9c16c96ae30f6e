/*
 * PortTrapTest.cpp --
 *
 *	orlith-porttrap, run as a program: the registers it carries between a
 *	program's port access and the host, the forms the host sees, hosts
 *	that fail or stall, faults and statuses that are the program's own,
 *	threads, the environment and the signals passed on.
 *
 *	The guests are hostcall-probe (the host-call module's port back end)
 *	and porttrap-guest (port accesses of its own). The host is a real
 *	orlith-hostsim, or, where exact registers or broken answers are
 *	needed, a host played by this test on a socket of its own, speaking
 *	the frame format of host/HostFrame.h. Only processes started here are
 *	signalled, each by its pid.
 */

#include "HostModel.h"
#include "host/HostCall.h"
#include "host/HostFrame.h"
#include "host/HostSocket.h"

#include <gtest/gtest.h>

#include "../TestTempDir.h"
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if !defined(ORLITH_PORTTRAP_PATH) || !defined(ORLITH_PROBE_PATH) ||                               \
    !defined(ORLITH_GUEST_PATH) || !defined(ORLITH_HOSTSIM_PATH)
#error "the paths of the programs under test must be defined"
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/* How a run ended. */
struct Outcome {
    int status = -1; /* wait status; -1: still running at the deadline (killed) */
    std::string out, err;
    double seconds = 0;
};

/*
 * RunProgram --
 *	Runs argv with extra environment words, collects its outputs and
 *	waits at most 40 s. ready, when given, is called once with the pid as
 *	soon as the standard output holds "ready\n".
 */
Outcome RunProgram(const std::vector<std::string> &argv, const std::vector<std::string> &env = {},
                   std::function<void(pid_t)> ready = nullptr)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) < 0 || pipe2(err, O_CLOEXEC) < 0) {
        return {};
    }
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        rlimit none = {0, 0};
        setrlimit(RLIMIT_CORE, &none); /* some cases end by SIGSEGV */
        for (const std::string &word : env) {
            putenv(const_cast<char *>(word.c_str()));
        }
        std::vector<char *> words;
        for (const std::string &word : argv) {
            words.push_back(const_cast<char *>(word.c_str()));
        }
        words.push_back(nullptr);
        execvp(words[0], words.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome run;
    UniqueFd outFd(out[0]), errFd(err[0]);
    auto deadline = start + 40s;
    bool killed = false;
    while (outFd.Valid() || errFd.Valid()) {
        if (!killed && Clock::now() > deadline) {
            kill(pid, SIGKILL);
            killed = true;
        }
        pollfd fds[2] = {{outFd.Get(), POLLIN, 0}, {errFd.Get(), POLLIN, 0}};
        poll(fds, 2, 100);
        for (int i = 0; i < 2; i++) {
            UniqueFd &fd = i == 0 ? outFd : errFd;
            if (fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = read(fd.Get(), buffer, sizeof buffer);
            if (n <= 0) {
                fd.Reset();
                continue;
            }
            (i == 0 ? run.out : run.err).append(buffer, static_cast<size_t>(n));
            if (i == 0 && ready && run.out.find("ready\n") != std::string::npos) {
                ready(pid);
                ready = nullptr;
            }
        }
    }
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = killed ? -1 : status;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return run;
}

/* orlith-porttrap [OPTION...] SOCKET -- program. */
std::vector<std::string> Traced(const std::string &socket, std::vector<std::string> program,
                                std::vector<std::string> options = {})
{
    std::vector<std::string> argv = {ORLITH_PORTTRAP_PATH};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(socket);
    argv.push_back("--");
    argv.insert(argv.end(), program.begin(), program.end());
    return argv;
}

std::vector<std::string> Probe(std::vector<std::string> calls)
{
    calls.insert(calls.begin(), ORLITH_PROBE_PATH);
    return calls;
}

int ExitCode(const Outcome &run)
{
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}
int Signal(const Outcome &run)
{
    return run.status >= 0 && WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0;
}

/* A real orlith-hostsim on a socket in a fresh folder, stopped at the end. */
class SimHost {
public:
    SimHost() : socket_(dir_.Path() + "/host.sock")
    {
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            execl(ORLITH_HOSTSIM_PATH, ORLITH_HOSTSIM_PATH, socket_.c_str(), nullptr);
            _exit(127);
        }
        struct stat info;
        auto deadline = Clock::now() + 10s;
        while (stat((socket_ + ".ctl").c_str(), &info) != 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ~SimHost()
    {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string &Socket() const { return socket_; }

private:
    TempDir dir_{"orlith-porttrap"};
    std::string socket_;
    pid_t pid_;
};

/* What a played host does with one request. */
struct Reply {
    enum Kind { Answer, Raw, Stall, Close } kind = Close;
    HostRegisters regs{};
    std::string raw; /* Raw: these bytes, then the connection closes */
};

Reply Answer(HostRegisters regs)
{
    Reply reply;
    reply.kind = Reply::Answer;
    reply.regs = regs;
    return reply;
}
Reply Raw(std::string bytes)
{
    Reply reply;
    reply.kind = Reply::Raw;
    reply.raw = std::move(bytes);
    return reply;
}
Reply Stall()
{
    Reply reply;
    reply.kind = Reply::Stall;
    return reply;
}
Reply Close()
{
    return Reply();
}

/*
 * PlayedHost --
 *	A host played by the test: accepts one guest and answers its requests
 *	from a script, one reply per request, recording every request. After
 *	the script, or at Close, it closes the connection; at Stall it keeps
 *	it open without a word until the guest goes.
 */
class PlayedHost {
public:
    explicit PlayedHost(std::vector<Reply> script)
        : socket_(dir_.Path() + "/played.sock"), script_(std::move(script))
    {
        sockaddr_un addr;
        socklen_t length;
        std::string error;
        HostSocket_Address(socket_, addr, length, error);
        listener_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        bind(listener_.Get(), reinterpret_cast<const sockaddr *>(&addr), length);
        listen(listener_.Get(), 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~PlayedHost() { thread_.join(); }
    const std::string &Socket() const { return socket_; }
    /* The requests seen; read after the guest has ended. */
    const std::vector<HostFrameBytes> &Requests() const { return requests_; }

private:
    void Serve()
    {
        pollfd p = {listener_.Get(), POLLIN, 0};
        if (poll(&p, 1, 30000) != 1) {
            return;
        }
        UniqueFd guest(accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        timeval limit = {30, 0};
        setsockopt(guest.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        for (const Reply &reply : script_) {
            HostFrameBytes request;
            if (HostSocket_ReadAll(guest.Get(), request) != SocketIo::Ok) {
                return;
            }
            requests_.push_back(request);
            switch (reply.kind) {
            case Reply::Answer:
                HostSocket_WriteAll(
                    guest.Get(), HostFrame_Encode(static_cast<HostAccess>(request[0]), reply.regs));
                break;
            case Reply::Raw:
                HostSocket_WriteAll(
                    guest.Get(),
                    {reinterpret_cast<const uint8_t *>(reply.raw.data()), reply.raw.size()});
                return;
            case Reply::Stall: {
                uint8_t byte;
                (void)!read(guest.Get(), &byte, 1); /* until the guest has gone */
                return;
            }
            case Reply::Close: return;
            }
        }
    }

    TempDir dir_{"orlith-porttrap"};
    std::string socket_;
    std::vector<Reply> script_;
    UniqueFd listener_;
    std::vector<HostFrameBytes> requests_;
    std::thread thread_;
};

HostRegisters Registers(const HostFrameBytes &frame)
{
    HostAccess form;
    HostRegisters regs{};
    HostFrame_Decode(frame, form, regs);
    return regs;
}

std::string Hex(const HostRegisters &r)
{
    char text[64];
    std::snprintf(text, sizeof text, "0x%08x 0x%08x 0x%08x 0x%08x\n", r.eax, r.ebx, r.ecx, r.edx);
    return text;
}

} // namespace

/* Distinct values in every register of the request and of the answer:
 * each arrives as sent, EDX's high half included, both ways. */
TEST(PortTrapRegisters, EveryRegisterTravelsBothWays)
{
    HostRegisters answer{0x89ABCDEF, 0x13579BDF, 0x2468ACE0, 0xFEDC1234};
    HostRegisters readAnswer{0x0BADCAFE, 0x600DF00D, 0x11111111, 0x22222222};
    PlayedHost host({Answer(answer), Answer(readAnswer),
                     Answer({0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}), Answer(answer)});
    Outcome run = RunProgram(Traced(
        host.Socket(), Probe({"block:0x22222222:0x3333000A:0x4444ABCD", "read:4:0x55555555",
                              "write:5:0x66666666", "block:0x77777777:0x8888001E:0x99990000"})));
    ASSERT_EQ(ExitCode(run), 0) << run.err;

    ASSERT_EQ(host.Requests().size(), 4u);
    const HostFrameBytes *seen = host.Requests().data();
    EXPECT_EQ(seen[0][0], static_cast<uint8_t>(HostAccess::Read));
    EXPECT_EQ(Hex(Registers(seen[0])), Hex({HOSTCALL_MAGIC, 0x22222222, 0x3333000A, 0x44444F54}));
    EXPECT_EQ(Hex(Registers(seen[1])), Hex({HOSTCALL_MAGIC, 0x55555555, 4, HOSTCALL_PORT}));
    EXPECT_EQ(seen[2][0], static_cast<uint8_t>(HostAccess::Write));
    EXPECT_EQ(Hex(Registers(seen[2])), Hex({HOSTCALL_MAGIC, 0x66666666, 5, HOSTCALL_PORT}));
    EXPECT_EQ(Hex(Registers(seen[3])), Hex({HOSTCALL_MAGIC, 0x77777777, 0x8888001E, 0x99994F54}));

    /* The probe prints the block answers whole, EAX and EBX of the read,
     * and for the write what it sent: the write's answer (all ones) was
     * not written back, or the calls after it would have gone wrong. */
    EXPECT_EQ(run.out, Hex(answer) + Hex({readAnswer.eax, readAnswer.ebx, 4, HOSTCALL_PORT}) +
                           Hex({HOSTCALL_MAGIC, 0x66666666, 5, HOSTCALL_PORT}) + Hex(answer));
}

/* Changing garbage in the upper 32 bits of the four registers after every
 * "in", and with --clobber the four registers whole after every "out",
 * change no answer: the program reads 32-bit registers only and keeps
 * nothing in them across an access. The calls cover every command of the
 * module, against the real simulator, and the socket back end gives the
 * same lines. The probe runs the very code the toolbox runs: the port
 * access and the three forms are compiled once, into the host-call library
 * both link. */
TEST(PortTrapRegisters, UpperHalvesAfterAnAccessChangeNothing)
{
    std::vector<std::string> calls = {"read:4:0",
                                      "read:6:0",
                                      "read:7:0",
                                      "block:0:0xFFFF000A:0",
                                      "read:11:0",
                                      "read:11:0x4",
                                      "read:12:0x80000001",
                                      "block:0:13:0",
                                      "read:21:0xFF",
                                      "block:0x49435052:0x0000001E:0",
                                      "block:0:0x0006001E:0",
                                      "write:14:0x5"};
    SimHost plain, socket;
    Outcome clean = RunProgram(Traced(plain.Socket(), Probe(calls)));
    Outcome direct = RunProgram(Probe(calls), {"ORLITH_HOST_SOCKET=" + socket.Socket()});
    ASSERT_EQ(ExitCode(clean), 0) << clean.err;
    EXPECT_EQ(direct.out, clean.out);
    for (const char *option : {"--upper-garbage", "--clobber"}) {
        SimHost host;
        Outcome dirty = RunProgram(Traced(host.Socket(), Probe(calls), {option}));
        ASSERT_EQ(ExitCode(dirty), 0) << option << ": " << dirty.err;
        EXPECT_EQ(dirty.out, clean.out) << option;
    }
    EXPECT_EQ(std::count(clean.out.begin(), clean.out.end(), '\n'), 12);
}

/* Write-form accesses in a loop, magic, command and port unchanged from one
 * to the next, with a host that changes EAX-EDX whole after each: every
 * access still reaches the host with its own registers. A compiler that
 * kept a value in one of them across the "out" (the loop's counter, or the
 * magic, command or port) would end the loop early, or send the next
 * access to another port or with another magic or command. */
TEST(PortTrapRegisters, NoRegisterIsKeptAcrossAWrite)
{
    constexpr uint32_t count = 16;
    PlayedHost host(std::vector<Reply>(count, Answer({0, 0, 0, 0})));
    Outcome run =
        RunProgram(Traced(host.Socket(), {ORLITH_GUEST_PATH, "write-loop", "16"}, {"--clobber"}));
    EXPECT_EQ(ExitCode(run), 0) << "signal " << Signal(run) << ": " << run.err;
    EXPECT_EQ(run.out, "ok\n");
    ASSERT_EQ(host.Requests().size(), count);
    for (uint32_t i = 0; i < count; i++) {
        EXPECT_EQ(host.Requests()[i][0], static_cast<uint8_t>(HostAccess::Write)) << i;
        EXPECT_EQ(Hex(Registers(host.Requests()[i])),
                  Hex({HOSTCALL_MAGIC, i, HostCall_Ecx(HostCommand::SetPointer), HOSTCALL_PORT}));
    }
}

/* At the port a read-form call and a register-block call with the same
 * registers are the same "in": the host gets the same frame. */
TEST(PortTrapForms, ReadAndBlockLookAlikeAtThePort)
{
    HostRegisters answer{1, 2, 3, 4};
    PlayedHost host({Answer(answer), Answer(answer)});
    Outcome run = RunProgram(Traced(host.Socket(), Probe({"read:21:0xAB", "block:0xAB:21:0"})));
    ASSERT_EQ(ExitCode(run), 0) << run.err;
    ASSERT_EQ(host.Requests().size(), 2u);
    EXPECT_EQ(host.Requests()[0], host.Requests()[1]);
    EXPECT_EQ(host.Requests()[0][0], static_cast<uint8_t>(HostAccess::Read));
}

/* So the simulator must answer the two forms alike: for every input
 * command, from the same state, the same answer and the same state after. */
TEST(PortTrapForms, TheSimulatorAnswersReadAndBlockAlike)
{
    struct Case {
        uint32_t ebx, ecx;
    } cases[] = {
        {0, 4},           {0, 6},  {0, 7},     {0, 0xFFFF000A},  {0, 11},         {0x00010004, 11},
        {0x80000002, 12}, {0, 13}, {0xFF, 21}, {0x49435052, 30}, {0, 0x0003001E}, {0, 0x1234},
    };
    auto model = [] {
        auto host = std::make_unique<HostModel>();
        std::string error;
        host->AddDevice("cdrom", 2, false, error);
        host->SetClipboard(ClipboardState::Text, "text");
        host->GrabPointer({12, 34});
        host->SetOptions(0x5);
        return host;
    };
    for (const Case &c : cases) {
        auto asRead = model(), asBlock = model();
        HostRegisters read{HOSTCALL_MAGIC, c.ebx, c.ecx, HOSTCALL_PORT};
        HostRegisters block = read;
        asRead->Handle(HostAccess::Read, read);
        asBlock->Handle(HostAccess::Block, block);
        EXPECT_EQ(Hex(read), Hex(block)) << "ECX " << std::hex << c.ecx;
        /* The state after: one more call of each kind answers alike too. */
        HostRegisters again{HOSTCALL_MAGIC, c.ebx, c.ecx, HOSTCALL_PORT}, againBlock = again;
        asRead->Handle(HostAccess::Read, again);
        asBlock->Handle(HostAccess::Read, againBlock);
        EXPECT_EQ(Hex(again), Hex(againBlock)) << "ECX " << std::hex << c.ecx;
    }
}

/* Every way a host can fail ends the program and the tracer with one line
 * of the tracer's own and status 125, at once. */
TEST(PortTrapHostile, EachFailureEndsWithTheTracersMessage)
{
    HostRegisters version{HOSTCALL_INTERFACE_VERSION, HOSTCALL_MAGIC, 0, 0};
    HostFrameBytes wrongForm = HostFrame_Encode(HostAccess::Block, version);
    struct Case {
        const char *what;
        std::vector<Reply> script;
        std::string reason;
    } cases[] = {
        {"closed at once",
         {Close()},
         "lost the connection to the simulated host at SOCK: the host closed it"},
        {"short answer",
         {Raw(std::string(7, '\0'))},
         "lost the connection to the simulated host at SOCK: short answer (7 of 20 bytes)"},
        {"bad form byte",
         {Raw("\x09" + std::string(19, '\0'))},
         "lost the connection to the simulated host at SOCK: malformed answer"},
        {"another form",
         {Raw(std::string(wrongForm.begin(), wrongForm.end()))},
         "lost the connection to the simulated host at SOCK: malformed answer"},
        {"endless zeros",
         {Raw(std::string(1 << 20, '\0'))},
         "lost the connection to the simulated host at SOCK: malformed answer"},
        {"after a good answer",
         {Answer(version), Close()},
         "lost the connection to the simulated host at SOCK: the host closed it"},
    };
    for (const Case &c : cases) {
        PlayedHost host(c.script);
        Outcome run =
            RunProgram(Traced(host.Socket(), Probe({"block:0:0xFFFF000A:0", "read:4:0"})));
        std::string reason = c.reason;
        reason.replace(reason.find("SOCK"), 4, host.Socket());
        EXPECT_EQ(ExitCode(run), 125) << c.what;
        EXPECT_EQ(run.err, "orlith-porttrap: " + reason + "; " ORLITH_PROBE_PATH " killed.\n")
            << c.what;
        EXPECT_LT(run.seconds, 5) << c.what;
    }

    TempDir nobody;
    std::string missing = nobody.Path() + "/none.sock";
    Outcome run = RunProgram(Traced(missing, Probe({"read:4:0"})));
    EXPECT_EQ(ExitCode(run), 125);
    EXPECT_EQ(run.err, "orlith-porttrap: unable to connect to the simulated host at " + missing +
                           ": No such file or directory; " ORLITH_PROBE_PATH " killed.\n");
}

/* A host that takes a request and says nothing: the tracer's message after
 * the same 10 s as the socket back end's, and the program killed. A
 * termination signal meanwhile is passed on but cannot cut the wait short:
 * the thread is inside its port access until the host answers. */
TEST(PortTrapHostile, AStalledHostEndsAfterTheDeadline)
{
    PlayedHost host({Stall()});
    std::vector<std::string> program = {"sh", "-c",
                                        "echo ready; sleep 1; exec " ORLITH_PROBE_PATH " read:4:0"};
    Outcome run = RunProgram(Traced(host.Socket(), program), {}, [](pid_t tracer) {
        std::this_thread::sleep_for(2s);
        kill(tracer, SIGTERM);
    });
    EXPECT_EQ(ExitCode(run), 125);
    EXPECT_EQ(run.err, "orlith-porttrap: no answer from the simulated host at " + host.Socket() +
                           " within 10 s; sh killed.\n");
    EXPECT_GE(run.seconds, 10.5);
    EXPECT_LT(run.seconds, 20);
}

/* Four threads calling at once are each served: every thread is traced,
 * and each thread's registers are its own, also with --clobber. */
TEST(PortTrapProgram, EveryThreadIsFollowed)
{
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"--clobber"}}) {
        SimHost host;
        Outcome run = RunProgram(Traced(host.Socket(), {ORLITH_GUEST_PATH, "threads"}, options));
        EXPECT_EQ(ExitCode(run), 0) << run.err;
        EXPECT_EQ(run.out, "ok\n");
    }
}

/* Faults that are not our port access, statuses and signals of the
 * program all come out as they would without the tracer. */
TEST(PortTrapProgram, TheProgramsOwnFaultsAndStatusesPassThrough)
{
    SimHost host;
    struct Case {
        std::vector<std::string> program;
        int exit, signal;
    } cases[] = {
        {{ORLITH_GUEST_PATH, "other-port"}, -1, SIGSEGV},
        {{ORLITH_GUEST_PATH, "null"}, -1, SIGSEGV},
        {{"sh", "-c", "kill -SEGV $$"}, -1, SIGSEGV},
        {{"sh", "-c", "kill -USR1 $$"}, -1, SIGUSR1},
        {{"sh", "-c", "exit 7"}, 7, 0},
        {{"/nonexistent/program"}, 127, 0},
    };
    for (const Case &c : cases) {
        Outcome run = RunProgram(Traced(host.Socket(), c.program));
        EXPECT_EQ(ExitCode(run), c.exit) << c.program.back();
        EXPECT_EQ(Signal(run), c.signal) << c.program.back();
    }
    Outcome usage = RunProgram({ORLITH_PORTTRAP_PATH, host.Socket(), "sh"});
    EXPECT_EQ(ExitCode(usage), 125);
    EXPECT_EQ(usage.err,
              "usage: orlith-porttrap [--upper-garbage] [--clobber] SOCKET -- PROGRAM [ARG...]\n");
}

/* A program that stops itself stays stopped until SIGCONT comes: a second
 * after its stop it is still there, stopped, and it goes on at SIGCONT. */
TEST(PortTrapProgram, AStoppedProgramStaysStopped)
{
    SimHost host;
    std::vector<std::string> program = {"sh", "-c", "echo ready; kill -STOP $$; echo resumed"};
    char state = '?';
    Outcome run = RunProgram(Traced(host.Socket(), program), {}, [&state](pid_t tracer) {
        std::this_thread::sleep_for(1s);
        std::string children =
            "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
        int child = 0;
        if (std::FILE *file = std::fopen(children.c_str(), "r")) {
            child = std::fscanf(file, "%d", &child) == 1 ? child : 0;
            std::fclose(file);
        }
        std::string stat = "/proc/" + std::to_string(child) + "/stat";
        if (std::FILE *file = child > 0 ? std::fopen(stat.c_str(), "r") : nullptr) {
            (void)!std::fscanf(file, "%*d (%*[^)]) %c", &state);
            std::fclose(file);
            kill(child, SIGCONT);
        }
    });
    EXPECT_TRUE(state == 'T' || state == 't') << "state " << state;
    EXPECT_EQ(ExitCode(run), 0);
    EXPECT_EQ(run.out, "ready\nresumed\n");
}

/* The program finds no socket in its environment (so its port back end
 * runs) and everything else as it was. */
TEST(PortTrapProgram, OnlyTheSocketLeavesTheEnvironment)
{
    SimHost host;
    Outcome run =
        RunProgram(Traced(host.Socket(),
                          {"sh", "-c", "echo \"${ORLITH_HOST_SOCKET-none} $ORLITH_TEST_SEND\""}),
                   {"ORLITH_HOST_SOCKET=" + host.Socket(), "ORLITH_TEST_SEND=1"});
    EXPECT_EQ(ExitCode(run), 0);
    EXPECT_EQ(run.out, "none 1\n");
}

/* Each termination signal sent to the tracer reaches the program, which
 * handles it; its exit status is the tracer's. */
TEST(PortTrapProgram, TerminationSignalsReachTheProgram)
{
    SimHost host;
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM}) {
        std::vector<std::string> program = {
            "sh", "-c",
            "trap 'echo got; exit 3' HUP INT QUIT TERM USR1 USR2 ALRM; echo ready; "
            "while :; do sleep 0.05; done"};
        Outcome run = RunProgram(Traced(host.Socket(), program), {},
                                 [sig](pid_t tracer) { kill(tracer, sig); });
        EXPECT_EQ(ExitCode(run), 3) << strsignal(sig);
        EXPECT_EQ(run.out, "ready\ngot\n") << strsignal(sig);
    }
}
