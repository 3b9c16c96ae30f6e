/*
 * HostModelTest.cpp --
 *
 *	The simulated host's answers to host calls (HostModel), driven in
 *	process through the host-call module's in-process seam, so every case
 *	goes through HostCall_Write/Read/Block as guest code does.
 */

#include "HostModelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

/* ---------------------------------------------------------------------------
 * The host model, reached through the seam as guest code reaches it.
 */

class HostModelTest : public LoggedHostModelTest {
protected:
    /* The guest's get version call (register-block form). */
    HostRegisters GetVersion()
    {
        // The registers stand in the order eax, ebx, ecx, edx. Magic and port are left zero: the
        // model refuses a call without them, so HostCall_Block has to fill them in. Because ebx
        // goes in as zero, a magic found there afterwards was put there by the answer.
        HostRegisters regs{0, 0, HostCall_Ecx(HostCommand::GetVersion, 0xFFFF), 0};
        HostCall_Block(regs);
        return regs;
    }

    /* A whole device record, read in ten pieces as getDeviceList does.
     * Empty when the device does not exist. */
    std::string ReadDevice(uint32_t index)
    {
        std::string record;
        // The offsets run 0, 4 and so on up to 36. The device index goes in the high half of the
        // argument and the offset in the low half, so the last piece of device 1 is asked for with
        // 0x00010024.
        for (uint32_t offset = 0; offset < HOSTCALL_DEVICE_RECORD_SIZE; offset += 4) {
            uint32_t ebx = 0;
            // A zero answer drops the pieces already read as well, so a caller gets a whole record
            // or an empty string.
            if (HostCall_Read(HostCommand::GetDevicePiece, index << 16 | offset, &ebx) == 0) {
                return {};
            }
            // The lowest byte comes first: "cd r" arrives as 0x72206463.
            for (int i = 0; i < 4; i++) {
                record += static_cast<char>(ebx >> (8 * i));
            }
        }
        return record;
    }

    /* The guest's side of cphost: data, or the negative answer that ended it. */
    struct Copy {
        // Holds four bytes for each piece read, so the zeros that pad the last piece are kept.
        std::string data;
        int32_t end;
    };
    Copy HostCopy(std::string_view name)
    {
        HostCommand cmd = HostCommand::HostCopy;
        // The steps have a fixed order: the start, one call for each byte of the name, a zero that
        // ends the name, then a zero for each piece of data. Everything before the data is
        // answered with zero, even for a name that leads to an error; that error comes with the
        // first data read.
        EXPECT_EQ(HostCall_Read(cmd, HOSTCALL_HOSTCOPY_START), 0u);
        for (char c : name) {
            // Where char is signed, the casts sign-extend a high byte: 0xE9 is sent as 0xFFFFFFE9.
            // The model refuses the plain 0xE9, as the out-of-order test shows.
            EXPECT_EQ(HostCall_Read(cmd, static_cast<uint32_t>(static_cast<int32_t>(c))), 0u);
        }
        EXPECT_EQ(HostCall_Read(cmd, 0), 0u);
        Copy copy{};
        // The bound turns a transfer without an end into a test failure instead of a hang. One of
        // the reads must be the end, which leaves room for 9999 pieces, or 39996 bytes.
        for (int guard = 0; guard < 10000; guard++) {
            // Data and end share eax and only the sign tells them apart, so test data must keep
            // the fourth byte of each piece below 0x80.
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

    // The model is a member of the base class, so it is built before the seam and destroyed after
    // it. The backend stays valid for as long as the seam is in place.
    ScopedHostBackend seam{model.AsBackend()};
};

// A new model answers with HOSTCALL_INTERFACE_VERSION and SetVersion replaces that number. With
// nullopt the call fails: eax is HOSTCALL_FAILED and ebx does not hold the magic.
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
    HostCommand getPointer = HostCommand::GetPointer;
    // The high half is x and the low half is y, both signed 16-bit numbers. An x of -100 (0xFF9C)
    // means that the host pointer is not grabbed.
    EXPECT_EQ(static_cast<int16_t>(HostCall_Read(getPointer, 0) >> 16), -100);

    model.GrabPointer({16, -1});
    // 16 is 0x0010 and -1 is 0xFFFF; the sign of y must not spill into the half that holds x.
    EXPECT_EQ(HostCall_Read(getPointer, 0), 0x0010FFFFu);

    EXPECT_FALSE(model.GuestPointer());
    HostCall_Write(HostCommand::SetPointer, 0xFFFE0007); /* (-2, 7) */
    ASSERT_TRUE(model.GuestPointer());
    EXPECT_EQ(*model.GuestPointer(), (HostPoint{-2, 7}));
    /* The host pointer follows the guest's report while grabbed... */
    EXPECT_EQ(HostCall_Read(getPointer, 0), 0xFFFE0007u);

    /* ...and is hidden again once released. */
    model.ReleasePointer();
    EXPECT_EQ(static_cast<int16_t>(HostCall_Read(getPointer, 0) >> 16), -100);
}

// An empty text is still a text and has length 0, which keeps it apart from no text (-2) and an
// unknown state (-1). A new model starts with no text.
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
    EXPECT_EQ(static_cast<int32_t>(HostCall_Read(HostCommand::GetClipboardLength, 0)), -2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        model.SetClipboard(c.state, c.text);
        EXPECT_EQ(static_cast<int32_t>(HostCall_Read(HostCommand::GetClipboardLength, 0)),
                  c.length);
    }
}

TEST_F(HostModelTest, ClipboardPiecesLowestByteFirstAndRestartAtLength)
{
    // Nine bytes make three pieces. The first holds 61 0D 0A 62 and reads as 0x620A0D61; the last
    // holds only 0x80, with zeros above it. Line ends pass through unchanged.
    model.SetClipboard(ClipboardState::Text, std::string("a\r\nb\rc\r\n\x80", 9));
    HostCommand length = HostCommand::GetClipboardLength;
    HostCommand piece = HostCommand::GetClipboardPiece;
    // The second round gets the same pieces only because reading the length sends the model back
    // to the start of the text.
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
    // The host's own text has another length than the guest's, so the read of the length further
    // down can tell which of the two is reported.
    model.SetClipboard(ClipboardState::Text, "host");
    EXPECT_FALSE(model.GuestClipboard());

    HostCall_Write(HostCommand::SetClipboardLength, 5);
    HostCall_Write(HostCommand::SetClipboardPiece, 0x6C6C6568); /* "hell" */
    // Four of the five announced bytes have arrived, so only the lowest byte of this piece belongs
    // to the text.
    HostCall_Write(HostCommand::SetClipboardPiece, 0x0000006F); /* "o" */
    ASSERT_TRUE(model.GuestClipboard());
    EXPECT_EQ(*model.GuestClipboard(), "hello");
    EXPECT_TRUE(logged.empty());

    // The announced length is already reached, so this piece is logged and leaves the text as it
    // was.
    HostCall_Write(HostCommand::SetClipboardPiece, 0x21212121);
    EXPECT_EQ(*model.GuestClipboard(), "hello");
    EXPECT_TRUE(Logged("beyond the length"));

    EXPECT_EQ(HostCall_Read(HostCommand::GetClipboardLength, 0), 4u);

    // A length of zero completes an empty text at once, without any piece, and replaces "hello".
    HostCall_Write(HostCommand::SetClipboardLength, 0);
    EXPECT_EQ(*model.GuestClipboard(), "");
}

TEST_F(HostModelTest, DeviceRecordsInPieces)
{
    std::string error;
    // Fills the name field of 32 bytes exactly, which leaves no room for a terminating zero. One
    // more character is refused.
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
    // The length is given because the literal contains zeros, at which a plain conversion to a
    // string would stop.
    EXPECT_EQ(cd.substr(32, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(cd.substr(36), std::string("\x01\0\0\0", 4));

    std::string full = ReadDevice(1);
    ASSERT_EQ(full.size(), 40u);
    EXPECT_EQ(full.substr(0, 32), longName);
    // The id -5 is 0xFFFFFFFB, stored with its lowest byte first.
    EXPECT_EQ(full.substr(32, 4), "\xFB\xFF\xFF\xFF");
    EXPECT_EQ(full[HOSTCALL_DEVICE_STATE_OFFSET], '\0');

    // The two refused devices were not added, so index 2 does not exist. Asking for it is no error
    // for the host and leaves the log empty.
    EXPECT_EQ(ReadDevice(2), "");
    EXPECT_TRUE(logged.empty());
}

TEST_F(HostModelTest, DevicePieceAtBadOffsetIsRefusedAndLogged)
{
    std::string error;
    ASSERT_TRUE(model.AddDevice("fd0", 1, false, error));
    // Offset 2 is not a multiple of four, 40 is the first one behind the record, and 0xFFFC is the
    // largest multiple of four that the low half can hold. The zero answer is the same as for a
    // missing device; only the log line tells them apart.
    for (uint32_t offset : {2u, 40u, 0xFFFCu}) {
        SCOPED_TRACE(offset);
        logged.clear();
        EXPECT_EQ(HostCall_Read(HostCommand::GetDevicePiece, offset), 0u);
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
    // The rows build on each other, since the model keeps its state between them. The second row
    // connects a device that is already connected and still succeeds; the last two rows fail and
    // must leave both devices as the third row left them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ebx);
        EXPECT_EQ(HostCall_Read(HostCommand::SetDeviceState, c.ebx), c.answer);
        EXPECT_EQ(model.Devices()[0].enabled, c.cdEnabled);
        EXPECT_EQ(model.Devices()[1].enabled, c.fdEnabled);
    }
    // A change made on the host's side shows in the record that the guest reads next.
    EXPECT_TRUE(model.SetDeviceEnabled(3, true));
    EXPECT_EQ(ReadDevice(0)[HOSTCALL_DEVICE_STATE_OFFSET], '\x01');
    EXPECT_FALSE(model.SetDeviceEnabled(99, true));
}

TEST_F(HostModelTest, OptionsReportedAndGuestRequestsRecordedApart)
{
    model.SetOptions(0x811);
    HostRegisters regs{0, 0, HostCall_Ecx(HostCommand::GetOptions), 0};
    ASSERT_TRUE(HostCall_Block(regs));
    EXPECT_EQ(regs.eax, 0x811u);

    EXPECT_FALSE(model.GuestOptions());
    HostCall_Write(HostCommand::SetOptions, 0x188);
    ASSERT_TRUE(model.GuestOptions());
    EXPECT_EQ(*model.GuestOptions(), 0x188u);

    // The block is filled anew because the first call left its answer in it. The 0x188 sent by the
    // guest must not show here.
    regs = {0, 0, HostCall_Ecx(HostCommand::GetOptions), 0};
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
        // The length is rounded up to whole pieces: 11 bytes become 12 and 6 become 8. The zeros
        // written out in the table keep this read inside the literal.
        EXPECT_EQ(copy.data, std::string(c.data, (std::strlen(c.data) + 3) / 4 * 4));
        EXPECT_EQ(copy.end, c.end);
        /* The end answer repeats until a new transfer starts. */
        EXPECT_EQ(static_cast<int32_t>(HostCall_Read(HostCommand::HostCopy, 0)), c.end);
    }
    EXPECT_TRUE(logged.empty());
}

TEST_F(HostModelTest, HostCopyStepsOutOfOrderAreRefused)
{
    HostCommand cmd = HostCommand::HostCopy;
    struct Case {
        std::vector<uint32_t> steps; /* the last one is refused */
    } cases[] = {
        {{0}},                    /* data before any start */
        {{'a'}},                  /* name byte before any start */
        {{0xFF, 0xE9}},           /* high byte not sign-extended */
        {{0xFF, 'a', 0, 'b'}},    /* name byte during the data */
        {{0xFF, 0, 0, 0, 0x100}}, /* nonsense after the end */
    };
    // Gives the empty name some data for the last row: the first zero ends the name, the second
    // reads "x", the third gets the end, and 0x100 is then refused.
    model.SetHostCopyData("", "x");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps.size());
        logged.clear();
        // Sends every step but the last. The rows with a single step send nothing here and rely on
        // no transfer being open, either in the new model or after the refusal in the row before.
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
        // Handle is called directly because the HostCall functions supply the right magic and port
        // themselves. The registers are a copy, so the row still holds the values to compare with.
        model.Handle(c.form, regs);
        if (c.form != HostAccess::Write) {
            EXPECT_EQ(regs.eax, HOSTCALL_FAILED);
        }
        EXPECT_EQ(regs.ebx, c.regs.ebx);
        EXPECT_TRUE(Logged(c.logged));
    }
    // Refused calls count too, even those with a wrong magic or port. Command 4 appears in three
    // rows, 5 and 99 in one each.
    EXPECT_EQ(model.Calls(), (std::map<uint32_t, uint64_t>{{4, 3}, {5, 1}, {99, 1}}));
    EXPECT_FALSE(model.GuestPointer()); /* the refused set pointer did nothing */
}

TEST_F(HostModelTest, CallsCountedByCommandNumber)
{
    HostCall_Read(HostCommand::GetPointer, 0);
    HostCall_Read(HostCommand::GetPointer, 0);
    HostCall_Write(HostCommand::SetPointer, 0);
    GetVersion();
    HostRegisters regs{0, MESSAGE_PROTOCOL_RPCI, 30, 0};
    HostCall_Block(regs);
    EXPECT_EQ(model.Calls(), (std::map<uint32_t, uint64_t>{{4, 2}, {5, 1}, {10, 1}, {30, 1}}));
}

} // namespace
