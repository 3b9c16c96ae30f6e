/*
 * HostModelTest.cpp --
 *
 *	The simulated host (HostModel, HostChannels) driven in process through
 *	the guest-side host-call module's in-process seam, so every case also
 *	goes through HostCall_Write/Read/Block as guest code does; plus the
 *	module's own register handling and its port back end outside a VM.
 */

#include "HostModel.h"
#include "host/HostCall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr uint32_t Cmd(HostCommand command)
{
    return static_cast<uint32_t>(command);
}

/* ---------------------------------------------------------------------------
 * The host-call module itself: what a back end sees and what comes back.
 */

struct Seen {
    HostAccess form;
    HostRegisters regs;
};

TEST(HostCallSeam, WriteAndReadLoadMagicCommandArgumentAndPort)
{
    std::vector<Seen> seen;
    ScopedHostBackend seam([&](HostAccess form, HostRegisters &regs) {
        seen.push_back({form, regs});
        regs = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    });
    EXPECT_EQ(HostCall_Backend(), HostBackend::InProcess);

    HostCall_Write(5, 0x00030004);
    uint32_t ebx = 0;
    EXPECT_EQ(HostCall_Read(11, 0x00010024, &ebx), 0x11111111u);
    EXPECT_EQ(ebx, 0x22222222u);
    EXPECT_EQ(HostCall_Read(4, 0), 0x11111111u);

    ASSERT_EQ(seen.size(), 3u);
    const HostAccess forms[] = {HostAccess::Write, HostAccess::Read, HostAccess::Read};
    const uint32_t commands[] = {5, 11, 4};
    const uint32_t args[] = {0x00030004, 0x00010024, 0};
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].form, forms[i]);
        EXPECT_EQ(seen[i].regs.eax, HOSTCALL_MAGIC);
        EXPECT_EQ(seen[i].regs.ebx, args[i]);
        EXPECT_EQ(seen[i].regs.ecx, commands[i]);
        EXPECT_EQ(seen[i].regs.edx, HOSTCALL_PORT);
    }
}

TEST(HostCallSeam, BlockSetsMagicAndPortKeepsEdxHighAndStoresAllBack)
{
    std::optional<Seen> seen;
    uint32_t answerEax = 0;
    ScopedHostBackend seam([&](HostAccess form, HostRegisters &regs) {
        seen = Seen{form, regs};
        regs = {answerEax, 0xB0B0B0B0, 0xC0C0C0C0, 0xD0D0D0D0};
    });

    struct Case {
        uint32_t answerEax;
        bool ok;
    } cases[] = {{6, true}, {0, true}, {0xFFFFFFFE, true}, {HOSTCALL_FAILED, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answerEax);
        answerEax = c.answerEax;
        HostRegisters regs{0xDEADBEEF, 0x12345678, 0x0003001E, 0xABCD9999};
        EXPECT_EQ(HostCall_Block(regs), c.ok);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->form, HostAccess::Block);
        EXPECT_EQ(seen->regs.eax, HOSTCALL_MAGIC);
        EXPECT_EQ(seen->regs.ebx, 0x12345678u);
        EXPECT_EQ(seen->regs.ecx, 0x0003001Eu);
        EXPECT_EQ(seen->regs.edx, 0xABCD0000u | HOSTCALL_PORT);
        EXPECT_EQ(regs.eax, c.answerEax);
        EXPECT_EQ(regs.ebx, 0xB0B0B0B0u);
        EXPECT_EQ(regs.ecx, 0xC0C0C0C0u);
        EXPECT_EQ(regs.edx, 0xD0D0D0D0u);
    }
}

TEST(HostCallSeam, BackendChoiceFollowsTheEnvironment)
{
    struct Case {
        const char *socket; /* nullptr: variable unset */
        HostBackend expected;
    } cases[] = {
        {nullptr, HostBackend::Port},
        {"", HostBackend::Port},
        {"/tmp/some-host-socket", HostBackend::Simulator},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.socket ? c.socket : "(unset)");
        if (c.socket) {
            setenv(HOSTCALL_SOCKET_VARIABLE, c.socket, 1);
        } else {
            unsetenv(HOSTCALL_SOCKET_VARIABLE);
        }
        HostCall_ResetBackend();
        EXPECT_EQ(HostCall_Backend(), HostBackend::None);
        HostCall_Init();
        EXPECT_EQ(HostCall_Backend(), c.expected);
        /* Chosen once: a later change of the environment changes nothing. */
        setenv(HOSTCALL_SOCKET_VARIABLE, "/tmp/other", 1);
        HostCall_Init();
        EXPECT_EQ(HostCall_Backend(), c.expected);
    }
    unsetenv(HOSTCALL_SOCKET_VARIABLE);
    HostCall_ResetBackend();

    HostCall_SetBackend([](HostAccess, HostRegisters &) {});
    EXPECT_EQ(HostCall_Backend(), HostBackend::InProcess);
    HostCall_SetBackend(nullptr);
    EXPECT_EQ(HostCall_Backend(), HostBackend::None);
}

/* Outside a virtual machine the real port access must fault, for each form,
 * so the start-up guard can say that the program needs a virtual machine. */
TEST(HostCallPortDeathTest, PortAccessOutsideVirtualMachineRaisesSegv)
{
    unsetenv(HOSTCALL_SOCKET_VARIABLE);
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_DFL);
            HostCall_ResetBackend();
            HostRegisters regs{0, 0, 10 | 0xFFFF0000u, 0};
            HostCall_Block(regs);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_DFL);
            HostCall_ResetBackend();
            HostCall_Read(4, 0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            signal(SIGSEGV, SIG_DFL);
            HostCall_ResetBackend();
            HostCall_Write(5, 0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

/* ---------------------------------------------------------------------------
 * The host model, reached through the seam as guest code reaches it.
 */

class HostModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model.SetLog([this](std::string_view line) { logged.emplace_back(line); });
    }

    bool Logged(std::string_view fragment) const
    {
        for (const std::string &line : logged) {
            if (line.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    /* The guest's get version call (register-block form). */
    HostRegisters GetVersion()
    {
        HostRegisters regs{0, 0, Cmd(HostCommand::GetVersion) | 0xFFFF0000u, 0};
        HostCall_Block(regs);
        return regs;
    }

    /* A whole device record, read in ten pieces as getDeviceList does.
     * Empty when the device does not exist. */
    std::string ReadDevice(uint32_t index)
    {
        std::string record;
        for (uint32_t offset = 0; offset < HOSTCALL_DEVICE_RECORD_SIZE; offset += 4) {
            uint32_t ebx = 0;
            if (HostCall_Read(Cmd(HostCommand::GetDevicePiece), index << 16 | offset, &ebx) == 0) {
                return {};
            }
            for (int i = 0; i < 4; i++) {
                record += static_cast<char>(ebx >> (8 * i));
            }
        }
        return record;
    }

    /* The guest's side of cphost: data, or the negative answer that ended it. */
    struct Copy {
        std::string data;
        int32_t end;
    };
    Copy HostCopy(std::string_view name)
    {
        uint32_t cmd = Cmd(HostCommand::HostCopy);
        EXPECT_EQ(HostCall_Read(cmd, HOSTCALL_HOSTCOPY_START), 0u);
        for (char c : name) {
            EXPECT_EQ(HostCall_Read(cmd, static_cast<uint32_t>(static_cast<int32_t>(c))), 0u);
        }
        EXPECT_EQ(HostCall_Read(cmd, 0), 0u);
        Copy copy{};
        for (int guard = 0; guard < 10000; guard++) {
            int32_t eax = static_cast<int32_t>(HostCall_Read(cmd, 0));
            if (eax < 0) {
                copy.end = eax;
                return copy;
            }
            for (int i = 0; i < 4; i++) {
                copy.data += static_cast<char>(static_cast<uint32_t>(eax) >> (8 * i));
            }
        }
        ADD_FAILURE() << "host copy never ended";
        return copy;
    }

    HostModel model;
    std::vector<std::string> logged;
    ScopedHostBackend seam{
        [this](HostAccess form, HostRegisters &regs) { model.Handle(form, regs); }};
};

TEST_F(HostModelTest, VersionAnswers)
{
    struct Case {
        std::optional<uint32_t> version;
        bool magic;
        uint32_t eax;
    } cases[] = {
        {6, true, 6},
        {7, true, 7},
        {std::nullopt, false, HOSTCALL_FAILED},
    };
    HostRegisters fresh = GetVersion();
    EXPECT_EQ(fresh.ebx, HOSTCALL_MAGIC);
    EXPECT_EQ(fresh.eax, HOSTCALL_INTERFACE_VERSION);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.eax);
        model.SetVersion(c.version);
        HostRegisters regs = GetVersion();
        EXPECT_EQ(regs.ebx == HOSTCALL_MAGIC, c.magic);
        EXPECT_EQ(regs.eax, c.eax);
    }
}

TEST_F(HostModelTest, PointerGrabReleaseAndGuestReports)
{
    uint32_t getPointer = Cmd(HostCommand::GetPointer);
    EXPECT_EQ(static_cast<int16_t>(HostCall_Read(getPointer, 0) >> 16), -100);

    model.GrabPointer({16, -1});
    EXPECT_EQ(HostCall_Read(getPointer, 0), 0x0010FFFFu);

    EXPECT_FALSE(model.GuestPointer());
    HostCall_Write(Cmd(HostCommand::SetPointer), 0xFFFE0007); /* (-2, 7) */
    ASSERT_TRUE(model.GuestPointer());
    EXPECT_EQ(*model.GuestPointer(), (HostPoint{-2, 7}));
    /* The host pointer follows the guest's report while grabbed... */
    EXPECT_EQ(HostCall_Read(getPointer, 0), 0xFFFE0007u);

    /* ...and is hidden again once released. */
    model.ReleasePointer();
    EXPECT_EQ(static_cast<int16_t>(HostCall_Read(getPointer, 0) >> 16), -100);
}

TEST_F(HostModelTest, ClipboardLengthAnswers)
{
    struct Case {
        ClipboardState state;
        const char *text;
        int32_t length;
    } cases[] = {
        {ClipboardState::Text, "hello", 5},
        {ClipboardState::Text, "", 0},
        {ClipboardState::None, "", -2},
        {ClipboardState::Unknown, "", -1},
    };
    EXPECT_EQ(static_cast<int32_t>(HostCall_Read(Cmd(HostCommand::GetClipboardLength), 0)), -2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        model.SetClipboard(c.state, c.text);
        EXPECT_EQ(static_cast<int32_t>(HostCall_Read(Cmd(HostCommand::GetClipboardLength), 0)),
                  c.length);
    }
}

TEST_F(HostModelTest, ClipboardPiecesLowestByteFirstAndRestartAtLength)
{
    model.SetClipboard(ClipboardState::Text, std::string("a\r\nb\rc\r\n\x80", 9));
    uint32_t length = Cmd(HostCommand::GetClipboardLength);
    uint32_t piece = Cmd(HostCommand::GetClipboardPiece);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_EQ(HostCall_Read(length, 0), 9u);
        EXPECT_EQ(HostCall_Read(piece, 0), 0x620A0D61u);
        EXPECT_EQ(HostCall_Read(piece, 0), 0x0A0D630Du);
        EXPECT_EQ(HostCall_Read(piece, 0), 0x00000080u);
        EXPECT_EQ(HostCall_Read(piece, 0), 0u); /* past the end */
    }
}

TEST_F(HostModelTest, ClipboardFromGuestIsRecordedApart)
{
    model.SetClipboard(ClipboardState::Text, "host");
    EXPECT_FALSE(model.GuestClipboard());

    HostCall_Write(Cmd(HostCommand::SetClipboardLength), 5);
    HostCall_Write(Cmd(HostCommand::SetClipboardPiece), 0x6C6C6568); /* "hell" */
    HostCall_Write(Cmd(HostCommand::SetClipboardPiece), 0x0000006F); /* "o" */
    ASSERT_TRUE(model.GuestClipboard());
    EXPECT_EQ(*model.GuestClipboard(), "hello");
    EXPECT_TRUE(logged.empty());

    HostCall_Write(Cmd(HostCommand::SetClipboardPiece), 0x21212121);
    EXPECT_EQ(*model.GuestClipboard(), "hello");
    EXPECT_TRUE(Logged("beyond the length"));

    EXPECT_EQ(HostCall_Read(Cmd(HostCommand::GetClipboardLength), 0), 4u);

    HostCall_Write(Cmd(HostCommand::SetClipboardLength), 0);
    EXPECT_EQ(*model.GuestClipboard(), "");
}

TEST_F(HostModelTest, DeviceRecordsInPieces)
{
    std::string error;
    const std::string longName(32, 'N');
    ASSERT_TRUE(model.AddDevice("cd rom", 3, true, error));
    ASSERT_TRUE(model.AddDevice(longName, -5, false, error));
    EXPECT_FALSE(model.AddDevice(longName + "x", 6, false, error));
    EXPECT_THAT(error, HasSubstr("longer than 32"));
    EXPECT_FALSE(model.AddDevice("again", 3, false, error));
    EXPECT_THAT(error, HasSubstr("already in use"));

    std::string cd = ReadDevice(0);
    ASSERT_EQ(cd.size(), 40u);
    EXPECT_EQ(cd.substr(0, 32), std::string("cd rom") + std::string(26, '\0'));
    EXPECT_EQ(cd.substr(32, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(cd.substr(36), std::string("\x01\0\0\0", 4));

    std::string full = ReadDevice(1);
    ASSERT_EQ(full.size(), 40u);
    EXPECT_EQ(full.substr(0, 32), longName);
    EXPECT_EQ(full.substr(32, 4), "\xFB\xFF\xFF\xFF");
    EXPECT_EQ(full[36], '\0');

    EXPECT_EQ(ReadDevice(2), "");
    EXPECT_TRUE(logged.empty());
}

TEST_F(HostModelTest, DevicePieceAtBadOffsetIsRefusedAndLogged)
{
    std::string error;
    ASSERT_TRUE(model.AddDevice("fd0", 1, false, error));
    for (uint32_t offset : {2u, 40u, 0xFFFCu}) {
        SCOPED_TRACE(offset);
        logged.clear();
        EXPECT_EQ(HostCall_Read(Cmd(HostCommand::GetDevicePiece), offset), 0u);
        EXPECT_TRUE(Logged("bad offset"));
    }
}

TEST_F(HostModelTest, DeviceStateRequests)
{
    std::string error;
    ASSERT_TRUE(model.AddDevice("cd0", 3, false, error));
    ASSERT_TRUE(model.AddDevice("fd0", 4, true, error));
    ASSERT_TRUE(model.RefuseDevice(4));
    EXPECT_FALSE(model.RefuseDevice(99));

    struct Case {
        uint32_t ebx;
        uint32_t answer;
        bool cdEnabled, fdEnabled;
    } cases[] = {
        {HOSTCALL_DEVICE_CONNECT | 3, 1, true, true},
        {HOSTCALL_DEVICE_CONNECT | 3, 1, true, true},
        {3, 1, false, true},
        {HOSTCALL_DEVICE_CONNECT | 9, 0, false, true}, /* no such id */
        {4, 0, false, true},                           /* refused */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ebx);
        EXPECT_EQ(HostCall_Read(Cmd(HostCommand::SetDeviceState), c.ebx), c.answer);
        EXPECT_EQ(model.Devices()[0].enabled, c.cdEnabled);
        EXPECT_EQ(model.Devices()[1].enabled, c.fdEnabled);
    }
    EXPECT_TRUE(model.SetDeviceEnabled(3, true));
    EXPECT_EQ(ReadDevice(0)[36], '\x01');
    EXPECT_FALSE(model.SetDeviceEnabled(99, true));
}

TEST_F(HostModelTest, OptionsReportedAndGuestRequestsRecordedApart)
{
    model.SetOptions(0x811);
    HostRegisters regs{0, 0, Cmd(HostCommand::GetOptions), 0};
    ASSERT_TRUE(HostCall_Block(regs));
    EXPECT_EQ(regs.eax, 0x811u);

    EXPECT_FALSE(model.GuestOptions());
    HostCall_Write(Cmd(HostCommand::SetOptions), 0x188);
    ASSERT_TRUE(model.GuestOptions());
    EXPECT_EQ(*model.GuestOptions(), 0x188u);

    regs = {0, 0, Cmd(HostCommand::GetOptions), 0};
    ASSERT_TRUE(HostCall_Block(regs));
    EXPECT_EQ(regs.eax, 0x811u);
}

TEST_F(HostModelTest, HostCopyTransfers)
{
    model.SetHostCopyData("a.txt", "hello world");
    model.SetHostCopyData("empty", "");
    model.SetHostCopyData("\xE9t\xE9", "summer");
    model.SetHostCopyError("secret", EACCES);

    struct Case {
        const char *name;
        const char *data; /* as received, padding included */
        int32_t end;
    } cases[] = {
        {"a.txt", "hello world\0", HOSTCALL_HOSTCOPY_END},
        {"empty", "", HOSTCALL_HOSTCOPY_END},
        {"\xE9t\xE9", "summer\0\0", HOSTCALL_HOSTCOPY_END},
        {"secret", "", -EACCES},
        {"missing", "", -ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Copy copy = HostCopy(c.name);
        EXPECT_EQ(copy.data, std::string(c.data, (std::strlen(c.data) + 3) / 4 * 4));
        EXPECT_EQ(copy.end, c.end);
        /* The end answer repeats until a new transfer starts. */
        EXPECT_EQ(static_cast<int32_t>(HostCall_Read(Cmd(HostCommand::HostCopy), 0)), c.end);
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(HostModelTest, HostCopyStepsOutOfOrderAreRefused)
{
    uint32_t cmd = Cmd(HostCommand::HostCopy);
    struct Case {
        std::vector<uint32_t> steps; /* the last one is refused */
    } cases[] = {
        {{0}},                         /* data before any start */
        {{'a'}},                       /* name byte before any start */
        {{0xFF, 0xE9}},                /* high byte not sign-extended */
        {{0xFF, 'a', 0, 'b'}},         /* name byte during the data */
        {{0xFF, 0, 0, 0, 0x100}},      /* nonsense after the end */
    };
    model.SetHostCopyData("", "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps.size());
        logged.clear();
        for (size_t i = 0; i + 1 < c.steps.size(); i++) {
            HostCall_Read(cmd, c.steps[i]);
        }
        EXPECT_EQ(static_cast<int32_t>(HostCall_Read(cmd, c.steps.back())), -EINVAL);
        EXPECT_TRUE(Logged("out of order"));
    }
    /* A fresh start after a refusal works. */
    EXPECT_EQ(HostCopy("").data, std::string("x\0\0\0", 4));
}

TEST_F(HostModelTest, CallsWithWrongMagicPortCommandOrFormAreRefusedAndCounted)
{
    struct Case {
        HostAccess form;
        HostRegisters regs;
        const char *logged;
    } cases[] = {
        {HostAccess::Read, {0x564D5868, 0, 4, HOSTCALL_PORT}, "wrong magic"},
        {HostAccess::Read, {HOSTCALL_MAGIC, 0, 4, 0x5658}, "wrong port"},
        {HostAccess::Block, {HOSTCALL_MAGIC, 0, 99, HOSTCALL_PORT}, "unknown command"},
        {HostAccess::Read, {HOSTCALL_MAGIC, 0, 5, HOSTCALL_PORT}, "wrong access form (read)"},
        {HostAccess::Write, {HOSTCALL_MAGIC, 0, 4, HOSTCALL_PORT}, "wrong access form (write)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        logged.clear();
        HostRegisters regs = c.regs;
        model.Handle(c.form, regs);
        if (c.form != HostAccess::Write) {
            EXPECT_EQ(regs.eax, HOSTCALL_FAILED);
        }
        EXPECT_EQ(regs.ebx, c.regs.ebx);
        EXPECT_TRUE(Logged(c.logged));
    }
    EXPECT_EQ(model.Calls(), (std::map<uint32_t, uint64_t>{{4, 3}, {5, 1}, {99, 1}}));
    EXPECT_FALSE(model.GuestPointer()); /* the refused set pointer did nothing */
}

TEST_F(HostModelTest, CallsCountedByCommandNumber)
{
    HostCall_Read(4, 0);
    HostCall_Read(4, 0);
    HostCall_Write(5, 0);
    GetVersion();
    HostRegisters regs{0, MESSAGE_PROTOCOL_RPCI, 30, 0};
    HostCall_Block(regs);
    EXPECT_EQ(model.Calls(), (std::map<uint32_t, uint64_t>{{4, 2}, {5, 1}, {10, 1}, {30, 1}}));
}

/* ---------------------------------------------------------------------------
 * The message channel, host side. The helpers are a plain guest client that
 * checks every step, so a test states only what it is about.
 */

class HostChannelsTest : public HostModelTest {
protected:
    struct Answer {
        bool ok;         /* EAX not 0xFFFFFFFF */
        uint16_t status; /* ECX bits 31-16 */
        uint16_t high;   /* EDX bits 31-16 */
        uint32_t ebx;
    };

    Answer Call(MessageOp op, uint16_t id, uint32_t ebx)
    {
        HostRegisters regs{0, ebx, static_cast<uint32_t>(op) << 16 | Cmd(HostCommand::Message),
                           static_cast<uint32_t>(id) << 16};
        bool ok = HostCall_Block(regs);
        EXPECT_EQ(regs.ecx & 0xFFFF, Cmd(HostCommand::Message));
        EXPECT_EQ(regs.edx & 0xFFFF, HOSTCALL_PORT);
        return {ok, static_cast<uint16_t>(regs.ecx >> 16), static_cast<uint16_t>(regs.edx >> 16),
                regs.ebx};
    }

    uint16_t Open(uint32_t protocol = MESSAGE_PROTOCOL_RPCI)
    {
        Answer a = Call(MessageOp::Open, 0, protocol);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.status, MESSAGE_STATUS_SUCCESS);
        EXPECT_NE(a.high, 0);
        return a.high;
    }

    static uint32_t Pack(std::string_view bytes, size_t offset)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4 && offset + i < bytes.size(); i++) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
        }
        return value;
    }

    void Send(uint16_t id, std::string_view message)
    {
        EXPECT_EQ(Call(MessageOp::SendSize, id, static_cast<uint32_t>(message.size())).status,
                  MESSAGE_STATUS_SUCCESS);
        for (size_t offset = 0; offset < message.size(); offset += 4) {
            EXPECT_EQ(Call(MessageOp::SendPayload, id, Pack(message, offset)).status,
                      MESSAGE_STATUS_SUCCESS);
        }
    }

    /* Receives the waiting message; nullopt when none waits. */
    std::optional<std::string> Receive(uint16_t id)
    {
        Answer size = Call(MessageOp::ReceiveSize, id, 0);
        EXPECT_TRUE(size.status & MESSAGE_STATUS_SUCCESS);
        if (!(size.status & MESSAGE_STATUS_WAITING)) {
            return std::nullopt;
        }
        EXPECT_EQ(size.high, MESSAGE_KIND_SIZE);
        std::string message;
        while (message.size() < size.ebx) {
            Answer piece = Call(MessageOp::ReceivePayload, id, 1);
            EXPECT_EQ(piece.status, MESSAGE_STATUS_SUCCESS);
            EXPECT_EQ(piece.high, MESSAGE_KIND_PAYLOAD);
            for (int i = 0; i < 4 && message.size() < size.ebx; i++) {
                message += static_cast<char>(piece.ebx >> (8 * i));
            }
        }
        EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, MESSAGE_STATUS_SUCCESS);
        return message;
    }

    void Close(uint16_t id) { EXPECT_EQ(Call(MessageOp::Close, id, 0).status, MESSAGE_STATUS_SUCCESS); }

    /* One RPCI request on a fresh channel, as the toolbox's rpci does. */
    std::string Rpci(std::string_view request)
    {
        uint16_t id = Open();
        Send(id, request);
        std::optional<std::string> reply = Receive(id);
        Close(id);
        EXPECT_TRUE(reply);
        return reply.value_or("(none)");
    }
};

TEST_F(HostChannelsTest, RpciCannedReplies)
{
    model.Channels().SetReply("disk.", "0 no disks here");
    model.Channels().SetReply("disk.shrink", "1 shrunk");
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {"log FreeBSD Toolbox: Toolbox Version: build-1769 \n", "1 "},
        {"disk.wiper.enable ", "1 1"},       /* the default beats the shorter "disk." */
        {"disk.shrink ", "1 "},              /* the default "disk.shrink " is the longest */
        {"disk.shrinkage", "1 shrunk"},
        {"disk.other", "0 no disks here"},
        {"info-get guestinfo.x", "0 Unknown command"},
        {"", "0 Unknown command"},
        {"lo", "0 Unknown command"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Rpci(c.request), c.reply);
    }
    std::vector<std::string> requests;
    for (const Case &c : cases) {
        requests.push_back(c.request);
    }
    EXPECT_EQ(model.Channels().Requests(), requests);
    EXPECT_THAT(model.Channels().LogLines(),
                ElementsAre("FreeBSD Toolbox: Toolbox Version: build-1769 \n"));
    EXPECT_EQ(model.Channels().OpenCount(), 0u);

    model.Channels().SetReply("", "1 anything");
    EXPECT_EQ(Rpci("info-get guestinfo.x"), "1 anything");
}

TEST_F(HostChannelsTest, OpenPerProtocol)
{
    struct Case {
        uint32_t protocol;
        bool opens;
    } cases[] = {
        {MESSAGE_PROTOCOL_RPCI, true},
        {MESSAGE_PROTOCOL_TCLO, true},
        {0x52504349, false}, /* "RPCI" with the letters the wrong way round */
        {0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        Answer a = Call(MessageOp::Open, 0, c.protocol);
        EXPECT_EQ(a.status == MESSAGE_STATUS_SUCCESS, c.opens);
    }
    EXPECT_EQ(model.Channels().OpenCount(), 2u);
    EXPECT_TRUE(Logged("unknown protocol 0x52504349"));
}

TEST_F(HostChannelsTest, IdsAreDistinctAndOpensAreLimited)
{
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < HOSTSIM_MAX_CHANNELS; i++) {
        ids.push_back(Open());
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    Close(ids[0]);
    uint16_t again = Open();
    EXPECT_NE(again, ids[0]); /* a closed id is not handed out again at once */
}

TEST_F(HostChannelsTest, PayloadByteOrderBothWays)
{
    model.Channels().SetReply("abcde", "1 xyz");
    uint16_t id = Open();
    Send(id, "abcde");
    EXPECT_EQ(model.Channels().Requests().back(), "abcde");

    Answer size = Call(MessageOp::ReceiveSize, id, 0);
    EXPECT_EQ(size.status, MESSAGE_STATUS_SUCCESS | MESSAGE_STATUS_WAITING);
    EXPECT_EQ(size.high, MESSAGE_KIND_SIZE);
    EXPECT_EQ(size.ebx, 5u);
    Answer first = Call(MessageOp::ReceivePayload, id, 1);
    EXPECT_EQ(first.ebx, 0x79782031u); /* "1 xy", first byte lowest */
    Answer last = Call(MessageOp::ReceivePayload, id, 1);
    EXPECT_EQ(last.ebx, static_cast<uint32_t>('z')); /* zero above the last byte */
    EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, MESSAGE_STATUS_SUCCESS);
}

TEST_F(HostChannelsTest, NothingWaitingAndEmptyMessages)
{
    uint16_t id = Open();
    Answer none = Call(MessageOp::ReceiveSize, id, 0);
    EXPECT_EQ(none.status, MESSAGE_STATUS_SUCCESS);

    /* The empty request is complete with its size alone. */
    model.Channels().SetReply("", "");
    EXPECT_EQ(Call(MessageOp::SendSize, id, 0).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_THAT(model.Channels().Requests(), ElementsAre(""));
    Answer empty = Call(MessageOp::ReceiveSize, id, 0);
    EXPECT_EQ(empty.status, MESSAGE_STATUS_SUCCESS | MESSAGE_STATUS_WAITING);
    EXPECT_EQ(empty.ebx, 0u);
    EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_FALSE(Receive(id));
}

TEST_F(HostChannelsTest, TcloTakesMessagesAndHasNothingForTheGuest)
{
    uint16_t id = Open(MESSAGE_PROTOCOL_TCLO);
    Send(id, "");
    EXPECT_FALSE(Receive(id));
    Send(id, "OK result");
    EXPECT_FALSE(Receive(id));
    Close(id);
    EXPECT_TRUE(model.Channels().Requests().empty());
}

TEST_F(HostChannelsTest, RestartDuringSendStartsTheMessageAgain)
{
    uint16_t id = Open();
    model.Channels().RestartNext(1);
    EXPECT_EQ(Call(MessageOp::SendSize, id, 8).status, MESSAGE_STATUS_SUCCESS);
    Answer restart = Call(MessageOp::SendPayload, id, Pack("log ", 0));
    EXPECT_EQ(restart.status, MESSAGE_STATUS_RESTART);

    /* A piece without a new size is out of order now. */
    EXPECT_EQ(Call(MessageOp::SendPayload, id, Pack("abcd", 0)).status, 0);
    Send(id, "log abcd");
    EXPECT_THAT(model.Channels().Requests(), ElementsAre("log abcd"));
    EXPECT_EQ(Receive(id), "1 ");
}

TEST_F(HostChannelsTest, RestartDuringReceiveHandsOutTheWholeReplyAgain)
{
    for (MessageOp where : {MessageOp::ReceivePayload, MessageOp::ReceiveStatus}) {
        SCOPED_TRACE(static_cast<int>(where));
        uint16_t id = Open();
        Send(id, "log x");
        Answer size = Call(MessageOp::ReceiveSize, id, 0);
        EXPECT_EQ(size.ebx, 2u);
        if (where == MessageOp::ReceiveStatus) {
            EXPECT_EQ(Call(MessageOp::ReceivePayload, id, 1).status, MESSAGE_STATUS_SUCCESS);
        }
        model.Channels().RestartNext(1);
        EXPECT_EQ(Call(where, id, 1).status, MESSAGE_STATUS_RESTART);
        EXPECT_EQ(Receive(id), "1 ");
        Close(id);
    }
}

TEST_F(HostChannelsTest, RestartFaultSparesOtherSubCommands)
{
    model.Channels().RestartNext(1);
    uint16_t id = Open();
    EXPECT_EQ(Call(MessageOp::SendSize, id, 1).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_EQ(Call(MessageOp::SendPayload, id, 'x').status, MESSAGE_STATUS_RESTART);
    Send(id, "x");
    EXPECT_EQ(Receive(id), "0 Unknown command");
}

TEST_F(HostChannelsTest, FailFaultAndRefusedOpens)
{
    model.Channels().FailNext(2);
    EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    EXPECT_EQ(model.Channels().OpenCount(), 0u);
    uint16_t id = Open();

    model.Channels().FailNext(1);
    EXPECT_EQ(Call(MessageOp::Close, id, 0).status, 0);
    EXPECT_EQ(model.Channels().OpenCount(), 1u); /* a refused close leaves it open */
    Close(id);

    model.Channels().RefuseOpens();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    }
    model.Channels().FailNext(5);
    model.Channels().RestartNext(5);
    model.Channels().ClearFaults();
    EXPECT_EQ(Rpci("log y"), "1 ");
}

TEST_F(HostChannelsTest, FailedReceiveReportsDropTheReply)
{
    for (MessageOp report : {MessageOp::ReceivePayload, MessageOp::ReceiveStatus}) {
        SCOPED_TRACE(static_cast<int>(report));
        logged.clear();
        uint16_t id = Open();
        Send(id, "log z");
        Call(MessageOp::ReceiveSize, id, 0);
        EXPECT_EQ(Call(report, id, 0).status, MESSAGE_STATUS_SUCCESS);
        EXPECT_TRUE(Logged("failed receive"));
        EXPECT_FALSE(Receive(id));
        Close(id);
    }
}

TEST_F(HostChannelsTest, ProtocolViolationsAreRefusedAndLogged)
{
    uint16_t id = Open();
    struct Case {
        MessageOp op;
        uint16_t id;
        uint32_t ebx;
        const char *logged;
    } cases[] = {
        {MessageOp::SendPayload, id, 0x41414141, "without a send size"},
        {MessageOp::SendSize, 0x7777, 4, "not open"},
        {MessageOp::SendSize, id, HOSTSIM_MAX_MESSAGE + 1, "refused"},
        {static_cast<MessageOp>(9), id, 0, "unknown sub-command 9"},
        {MessageOp::ReceivePayload, id, 1, "nothing left"},
        {MessageOp::ReceiveStatus, id, 1, "before the whole message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        logged.clear();
        EXPECT_EQ(Call(c.op, c.id, c.ebx).status, 0);
        EXPECT_TRUE(Logged(c.logged));
    }

    /* Stray bytes above the end of a last piece are logged but taken. */
    logged.clear();
    EXPECT_EQ(Call(MessageOp::SendSize, id, 1).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_EQ(Call(MessageOp::SendPayload, id, 0x58585878).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_TRUE(Logged("bytes past the end"));
    EXPECT_EQ(model.Channels().Requests().back(), "x");

    /* Receive status before every piece was handed out. */
    model.Channels().SetReply("x", "1 long reply");
    Send(id, "x");
    Call(MessageOp::ReceiveSize, id, 0);
    Call(MessageOp::ReceivePayload, id, 1);
    EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, 0);

    Close(id);
    EXPECT_EQ(Call(MessageOp::Close, id, 0).status, 0);
}

} // namespace
