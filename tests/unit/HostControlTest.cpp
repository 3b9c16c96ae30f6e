/*
 * HostControlTest.cpp --
 *
 *	The control commands of the simulated host (HostControl) and their text
 *	layer (ControlWords), in process: what each command sets in the model,
 *	what the reading commands print after a guest acted, and the exact
 *	error replies.
 */

#include "HostControl.h"
#include "ControlWords.h"
#include "HostModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/* --- ControlWords --------------------------------------------------------- */

TEST(ControlWords, Split)
{
    struct Case {
        // A row either splits or fails: `words` is compared only when `error` is empty, and
        // `error` only when it is not. An empty line and a line of blanks split into no words at
        // all, while `""` yields one empty word.
        std::string line;
        std::vector<std::string> words;
        std::string error; /* empty: the split succeeds */
    } cases[] = {
        {"", {}, ""},
        {"  \t ", {}, ""},
        {"pointer grab 1 2", {"pointer", "grab", "1", "2"}, ""},
        {"  a\t\tb  ", {"a", "b"}, ""},
        {"rpci reply \"log \" \"1 \"", {"rpci", "reply", "log ", "1 "}, ""},
        {"x \"\"", {"x", ""}, ""},
        {R"(x "a\"b\\c\n\r\t\x41\x7e")", {"x", "a\"b\\c\n\r\tA~"}, ""},
        {"x a\"b", {"x", "a\"b"}, ""}, /* a quote inside a plain word is plain */
        {"x \"open", {}, "unterminated quoted word"},
        {"x \"a\\", {}, "unterminated quoted word"},
        {"x \"a\"b", {}, "text after a closing quote"},
        {R"(x "\q")", {}, "unknown escape \\q in quoted word"},
        {R"(x "\x4")", {}, "bad \\x escape in quoted word"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> words;
        std::string error;
        bool ok = ControlWords_Split(c.line, words, error);
        EXPECT_EQ(ok, c.error.empty());
        if (ok) {
            EXPECT_EQ(words, c.words);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// Joining must quote each word so that splitting gives back the same bytes, including an empty
// word, a lone quote or backslash, and control bytes. The word that starts with a NUL is built
// with an explicit length of 3, because a plain literal would end at the NUL and become empty.
TEST(ControlWords, QuoteReadsBackUnchanged)
{
    const std::vector<std::string> words = {
        "plain",       "",     "a b",       "\"", "\\", "line\nfeed", std::string("\0\x01\x7f", 3),
        "caf\xC3\xA9", "log ", "tab\there",
    };
    std::string line = ControlWords_Join(words);
    // The joined text has to stay on one line, so the feed inside a word must come out as an
    // escape and not as a raw newline.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    std::vector<std::string> back;
    std::string error;
    ASSERT_TRUE(ControlWords_Split(line, back, error)) << error;
    EXPECT_EQ(back, words);
    EXPECT_EQ(ControlWords_Quote("plain"), "plain");
    // Bytes above 0x7F do not force quoting; the space in the next check does.
    EXPECT_EQ(ControlWords_Quote("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ControlWords_Quote("a b"), "\"a b\"");
}

TEST(ControlWords, Hex)
{
    // The length 5 keeps the leading NUL in the string. The literal is in two parts because `\xff`
    // followed directly by `A` would be read as one longer hex escape.
    EXPECT_EQ(ControlWords_HexEncode(std::string("\x00\x7f\x80\xff"
                                                 "A",
                                                 5)),
              "007f80ff41");
    EXPECT_EQ(ControlWords_HexEncode(""), "");
    struct Case {
        std::string hex;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"", true, ""},     {"4869", true, "Hi"}, {"aBcD", true, "\xAB\xCD"},
        {"abc", false, ""}, {"zz", false, ""},    {"0x41", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        // The marker text shows that a failed decode leaves the output as it was, while a good
        // decode replaces it, even with nothing for an empty input.
        std::string bytes = "unchanged";
        EXPECT_EQ(ControlWords_HexDecode(c.hex, bytes), c.ok);
        EXPECT_EQ(bytes, c.ok ? c.bytes : "unchanged");
    }
}

// Numbers follow the C prefixes after an optional sign: `010` is octal and gives 8, `08` fails
// because 8 is no octal digit, and `-0x10` gives -16. Leading blanks, trailing text and values
// outside the given bounds are refused.
TEST(ControlWords, Number)
{
    struct Case {
        std::string word;
        bool ok;
        int64_t value;
    } cases[] = {
        {"42", true, 42},     {"0x1F", true, 31}, {"010", true, 8},    {"-7", true, -7},
        {"-0x10", true, -16}, {"", false, 0},     {"12abc", false, 0}, {" 1", false, 0},
        {"08", false, 0},     {"1001", false, 0}, /* above the maximum of 1000 */
        {"-1001", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        int64_t value = 0;
        EXPECT_EQ(ControlWords_Number(c.word, -1000, 1000, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

/* --- HostControl ---------------------------------------------------------- */

class HostControlTest : public ::testing::Test {
protected:
    // Runs a command on the same model that the guest helpers below call, so a test can set
    // something from the host side and see it from the guest side, or the reverse. gtest builds a
    // new fixture for each test, so no model state carries over.
    std::string Run(std::string_view line) { return HostControl_Execute(model, line); }

    /* A host call as the guest makes it, straight into the model. */
    HostRegisters Call(HostAccess form, uint32_t command, uint32_t ebx, uint32_t edxHigh = 0)
    {
        // The fields are eax, ebx, ecx and edx in that order. The port fills the low half of edx,
        // which leaves the high half for a channel id. `Handle` writes its answer into the same
        // registers, which are then returned.
        HostRegisters regs{HOSTCALL_MAGIC, ebx, command, edxHigh << 16 | HOSTCALL_PORT};
        model.Handle(form, regs);
        return regs;
    }

    uint16_t MessageCall(MessageOp op, uint16_t id, uint32_t ebx)
    {
        // ecx holds command 30 in its low half and the operation in its high half. An open returns
        // the new channel id from edx; the other operations return the status from ecx. A test
        // that wants the status of an open must therefore use `Call`.
        HostRegisters regs = Call(HostAccess::Block, static_cast<uint32_t>(op) << 16 | 30, ebx, id);
        return static_cast<uint16_t>(op == MessageOp::Open ? regs.edx >> 16 : regs.ecx >> 16);
    }

    /* Sends one RPCI request (the reply is left waiting). */
    void Request(std::string_view text)
    {
        uint16_t id = MessageCall(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI);
        // The byte count goes first, then the text in pieces of four bytes, lowest byte first.
        // "log Hi\n" is sent as size 7, then 0x20676F6C and 0x000A6948. An empty text sends size 0
        // and no piece.
        MessageCall(MessageOp::SendSize, id, static_cast<uint32_t>(text.size()));
        for (size_t i = 0; i < text.size(); i += 4) {
            uint32_t piece = 0;
            for (size_t j = 0; j < 4 && i + j < text.size(); j++) {
                // The cast to `uint8_t` comes before the widening, since a negative `char` would
                // otherwise set all the higher bits of the piece.
                piece |= static_cast<uint32_t>(static_cast<uint8_t>(text[i + j])) << (8 * j);
            }
            MessageCall(MessageOp::SendPayload, id, piece);
        }
        MessageCall(MessageOp::Close, id, 0);
    }

    HostModel model;
};

TEST_F(HostControlTest, VersionSetsTheAnswerOfGetVersion)
{
    struct Case {
        std::string line;
        uint32_t eax, ebx;
    } cases[] = {
        {"version 7", 7, HOSTCALL_MAGIC},
        {"version none", HOSTCALL_FAILED, 0},
        {"version 0x6", 6, HOSTCALL_MAGIC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.line), "ok");
        // The high half of ecx is filled with ones to check that only the low half selects the
        // command here.
        HostRegisters regs = Call(HostAccess::Block, 10 | 0xFFFF0000u, 0);
        EXPECT_EQ(regs.eax, c.eax);
        EXPECT_EQ(regs.ebx, c.ebx);
    }
}

TEST_F(HostControlTest, PointerCommands)
{
    EXPECT_EQ(Run("pointer get"), "ok none");
    EXPECT_EQ(Run("pointer grab 16 -1"), "ok");
    // One register carries both coordinates as signed 16-bit halves, X high and Y low: 16 is
    // 0x0010 and -1 is 0xFFFF.
    EXPECT_EQ(Call(HostAccess::Read, 4, 0).eax, 0x0010FFFFu);
    Call(HostAccess::Write, 5, 0x00C8FF38); /* (200, -200) */
    EXPECT_EQ(Run("pointer get"), "ok 200 -200");
    EXPECT_EQ(Run("pointer release"), "ok");
    // After the release the X half reads 0xFF9C, which is -100 as a signed 16-bit number.
    EXPECT_EQ(Call(HostAccess::Read, 4, 0).eax >> 16, 0xFF9Cu);
}

TEST_F(HostControlTest, ClipboardCommands)
{
    struct Case {
        std::string line;
        // The length is read as signed, because negative values report a state: -2 for no
        // clipboard text and -1 for unknown. A text of zero bytes is a case of its own and gives
        // 0.
        int32_t length;
    } cases[] = {
        {"clipboard set-hex 610d0a62", 4},
        {"clipboard set-hex \"\"", 0},
        {"clipboard none", -2},
        {"clipboard unknown", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.line), "ok");
        EXPECT_EQ(static_cast<int32_t>(Call(HostAccess::Read, 6, 0).eax), c.length);
    }
    // The loop ended with the clipboard unknown, so the text is set again. After the length read,
    // the four bytes 61 0d 0a 62 arrive in one register, lowest byte first.
    EXPECT_EQ(Run("clipboard set-hex 610d0a62"), "ok");
    Call(HostAccess::Read, 6, 0);
    EXPECT_EQ(Call(HostAccess::Read, 7, 0).eax, 0x620A0D61u);

    // `get-hex` reports what the guest has written, not what `set-hex` offered to it, so it still
    // prints none here.
    EXPECT_EQ(Run("clipboard get-hex"), "ok none");
    // The guest announces 5 bytes and sends two registers of four. The first gives 41 0d ff 00,
    // with the NUL kept as data; of the second only 0a counts, and its three padding bytes are
    // dropped.
    Call(HostAccess::Write, 8, 5);
    Call(HostAccess::Write, 9, 0x00FF0D41);
    Call(HostAccess::Write, 9, 0x0000000A);
    EXPECT_EQ(Run("clipboard get-hex"), "ok 410dff000a");
    // A length of 0 completes the transfer without a data call, and the empty reply differs from
    // `ok none`.
    Call(HostAccess::Write, 8, 0);
    EXPECT_EQ(Run("clipboard get-hex"), "ok ");
}

TEST_F(HostControlTest, DeviceCommands)
{
    EXPECT_EQ(Run("device list"), "ok ");
    EXPECT_EQ(Run("device add cd0 3 1"), "ok");
    // The id may be given in hexadecimal but is listed in decimal, and a name with a space is
    // listed in quotes, so the list can be split into words again.
    EXPECT_EQ(Run("device add \"my floppy\" 0x10 0"), "ok");
    EXPECT_EQ(Run("device list"), "ok cd0 3 1 \"my floppy\" 16 0");

    // Device 16 is connected first, so that the 0 in the later list can only come from the guest's
    // own call. That call answers 1 for done, while the refused one answers 0.
    EXPECT_EQ(Run("device set 16 1"), "ok");
    EXPECT_EQ(Run("device refuse 3"), "ok");
    EXPECT_EQ(Call(HostAccess::Read, 12, 3).eax, 0u); /* refused: stays connected */
    EXPECT_EQ(Call(HostAccess::Read, 12, 16).eax, 1u);
    EXPECT_EQ(Run("device list"), "ok cd0 3 1 \"my floppy\" 16 0");

    /* The guest reads what was added, in host order. */
    uint32_t ebx = 0;
    // The high half of the argument is the index of the device and the low half a byte offset into
    // its record. Index 1 is the second device added, and its id 16 is found at offset 32.
    EXPECT_EQ(Call(HostAccess::Read, 11, 1 << 16 | 32).eax, 1u);
    ebx = Call(HostAccess::Read, 11, 1 << 16 | 32).ebx;
    EXPECT_EQ(ebx, 16u);
}

TEST_F(HostControlTest, OptionsCommands)
{
    EXPECT_EQ(Run("options get"), "ok none");
    EXPECT_EQ(Run("options set 0x811"), "ok");
    // The two directions are separate: the guest reads the host's value with command 13 and writes
    // its own with command 14. `options get` prints only the latter, and a written 0 is told apart
    // from none.
    EXPECT_EQ(Call(HostAccess::Block, 13, 0).eax, 0x811u);
    Call(HostAccess::Write, 14, 0x1A8);
    EXPECT_EQ(Run("options get"), "ok 0x1A8");
    Call(HostAccess::Write, 14, 0);
    EXPECT_EQ(Run("options get"), "ok 0x0");
}

TEST_F(HostControlTest, RpciCommands)
{
    EXPECT_EQ(Run("rpci requests"), "ok ");
    EXPECT_EQ(Run("rpci log"), "ok ");
    EXPECT_EQ(Run("rpci reply \"disk.wiper.enable \" \"1 0\""), "ok");
    Request("log Hi\n");
    Request("");
    Request("disk.wiper.enable ");
    // Requests are listed in order of arrival, each in hexadecimal, with `-` for the empty one.
    // The log holds only the text after "log ", so "Hi\n" appears there as 48690a.
    EXPECT_EQ(Run("rpci requests"), "ok 6c6f672048690a - 6469736b2e77697065722e656e61626c6520");
    EXPECT_EQ(Run("rpci log"), "ok 48690a");

    /* The canned reply set above is what the guest receives. */
    uint16_t id = MessageCall(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI);
    // From here the operations are given by number: 1 sends the size, 2 sends a piece, 3 asks for
    // the size of the reply and 4 fetches a piece of it. Size 0 already completes the request, so
    // no piece follows.
    Call(HostAccess::Block, 1 << 16 | 30, 0, id);
    HostRegisters size = Call(HostAccess::Block, 3 << 16 | 30, 0, id);
    EXPECT_EQ(size.ebx, 17u); /* "0 Unknown command" for the empty request */
    Request("disk.wiper.enable ");
    id = MessageCall(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI);
    // The announced 18 bytes are four full pieces and a last one of two bytes, whose upper half
    // stays zero.
    Call(HostAccess::Block, 1 << 16 | 30, 18, id);
    for (const char *piece : {"disk", ".wip", "er.e", "nabl", "e "}) {
        uint32_t value = 0;
        for (size_t j = 0; piece[j]; j++) {
            value |= static_cast<uint32_t>(static_cast<uint8_t>(piece[j])) << (8 * j);
        }
        Call(HostAccess::Block, 2 << 16 | 30, value, id);
    }
    size = Call(HostAccess::Block, 3 << 16 | 30, 0, id);
    EXPECT_EQ(size.ebx, 3u);
    EXPECT_EQ(Call(HostAccess::Block, 4 << 16 | 30, 1, id).ebx, 0x00302031u); /* "1 0" */
}

TEST_F(HostControlTest, HostCopyCommands)
{
    EXPECT_EQ(Run("hostcopy set f 41424344"), "ok");
    EXPECT_EQ(Run("hostcopy error g 13"), "ok");
    EXPECT_EQ(Run("hostcopy repeat r 3132 3"), "ok");
    struct Case {
        char name;
        uint32_t first; /* the answer to the first data call */
    } cases[] = {{'f', 0x44434241},
                 {'g', static_cast<uint32_t>(-13)},
                 {'h', static_cast<uint32_t>(-2)},
                 {'r', 0x32313231}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 0xFF starts a new copy whatever the previous case left unfinished. The name follows one
        // character per call, a 0 ends it, and the next call returns the first data.
        Call(HostAccess::Read, 21, 0xFF);
        Call(HostAccess::Read, 21, static_cast<uint32_t>(c.name));
        Call(HostAccess::Read, 21, 0);
        // An error arrives as a negative number: -13 as set for `g`, and -2 for `h`, which was
        // never set. For `r` the bytes "12" three times give "121212", so the first four are
        // "1212", or 0x32313231.
        EXPECT_EQ(Call(HostAccess::Read, 21, 0).eax, c.first);
    }
}

TEST_F(HostControlTest, FaultCommands)
{
    EXPECT_EQ(Run("fault refuse-open"), "ok");
    // The open goes through `Call` because the status in ecx is wanted, and 0 there means refused.
    // This fault lasts until it is cleared, unlike `fail 1` below, which is used up by one call.
    EXPECT_EQ(Call(HostAccess::Block, 30, MESSAGE_PROTOCOL_RPCI).ecx >> 16, 0u);
    EXPECT_EQ(Run("fault clear"), "ok");
    EXPECT_EQ(Call(HostAccess::Block, 30, MESSAGE_PROTOCOL_RPCI).ecx >> 16, MESSAGE_STATUS_SUCCESS);

    EXPECT_EQ(Run("fault fail 1"), "ok");
    EXPECT_EQ(Call(HostAccess::Block, 30, MESSAGE_PROTOCOL_RPCI).ecx >> 16, 0u);
    EXPECT_EQ(Call(HostAccess::Block, 30, MESSAGE_PROTOCOL_RPCI).ecx >> 16, MESSAGE_STATUS_SUCCESS);

    uint16_t id = MessageCall(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI);
    MessageCall(MessageOp::SendSize, id, 1);
    EXPECT_EQ(Run("fault restart 1"), "ok");
    // The restart answer drops the request under way, so the sender begins again with a size, as
    // the code below does on the same channel.
    EXPECT_EQ(MessageCall(MessageOp::SendPayload, id, 'x'), MESSAGE_STATUS_RESTART);

    /* The reply to "log x" ("1 ") announced with another kind, then with
     * another length, whose pieces beyond the reply are zeros. */
    EXPECT_EQ(Run("fault reply-kind 1 7"), "ok");
    // Both faults are set before the request and hit the same reply. The announced 6 bytes need
    // two pieces, although the real reply has only two bytes and fits in the first.
    EXPECT_EQ(Run("fault reply-size 1 6"), "ok");
    MessageCall(MessageOp::SendSize, id, 5);
    MessageCall(MessageOp::SendPayload, id, 0x20676F6C);
    MessageCall(MessageOp::SendPayload, id, 'x');
    HostRegisters size =
        Call(HostAccess::Block, static_cast<uint32_t>(MessageOp::ReceiveSize) << 16 | 30, 0, id);
    EXPECT_EQ(size.edx >> 16, 7u);
    EXPECT_EQ(size.ebx, 6u);
    EXPECT_EQ(MessageCall(MessageOp::ReceivePayload, id, 1), MESSAGE_STATUS_SUCCESS);
    // `MessageCall` would return only the status, so the second piece is fetched with `Call` to
    // see its data in ebx.
    HostRegisters last =
        Call(HostAccess::Block, static_cast<uint32_t>(MessageOp::ReceivePayload) << 16 | 30, 1, id);
    EXPECT_EQ(last.ebx, 0u);
    EXPECT_EQ(MessageCall(MessageOp::ReceiveStatus, id, 1), MESSAGE_STATUS_SUCCESS);

    /* One close refused, the next one done. */
    EXPECT_EQ(Run("fault refuse-close 1"), "ok");
    EXPECT_EQ(MessageCall(MessageOp::Close, id, 0), 0u);
    EXPECT_EQ(MessageCall(MessageOp::Close, id, 0), MESSAGE_STATUS_SUCCESS);
    // The kind is returned in the high half of edx, so it has to fit in 16 bits.
    EXPECT_EQ(Run("fault reply-kind 1 70000"),
              "error: expected a number from 0 to 65535 but got \"70000\"");
}

TEST_F(HostControlTest, DuplicateDeviceIdOnRequest)
{
    EXPECT_EQ(Run("device add first 5 1"), "ok");
    EXPECT_EQ(Run("device add second 5 0"), "error: device id 5 already in use");
    EXPECT_EQ(Run("device add-duplicate second 5 0"), "ok");
    // The set goes by id and finds `first`, which changes from 1 to 0; `second` was added with 0.
    EXPECT_EQ(Run("device set 5 0"), "ok");
    EXPECT_EQ(Run("device list"), "ok first 5 0 second 5 0");
}

TEST_F(HostControlTest, CallsCommand)
{
    EXPECT_EQ(Run("calls"), "ok ");
    Call(HostAccess::Read, 4, 0);
    Call(HostAccess::Read, 4, 0);
    Call(HostAccess::Write, 14, 0);
    Call(HostAccess::Block, 10, 0);
    Call(HostAccess::Read, 6, 0);
    // Reads, writes and block calls are all counted by command number, and the list is in numeric
    // order, not in the order of the calls.
    EXPECT_EQ(Run("calls"), "ok 4=2 6=1 10=1 14=1");
}

TEST_F(HostControlTest, ErrorReplies)
{
    // This device is what the cases about id 3 collide with, and its presence makes id 9 a real
    // miss in a list that is not empty.
    EXPECT_EQ(Run("device add cd0 3 1"), "ok");
    struct Case {
        std::string line;
        std::string reply;
    } cases[] = {
        {"", "error: empty command"},
        {"frobnicate", "error: unknown command \"frobnicate\""},
        {"pointer",
         "error: wrong # args: should be \"pointer SUBCOMMAND ...\" (one of grab, release, get)"},
        {"pointer warp 1 2",
         "error: unknown subcommand \"warp\" of \"pointer\": must be one of grab, release, get"},
        {"pointer grab 1", "error: wrong # args: should be \"pointer grab X Y\""},
        {"pointer grab 1 2 3", "error: wrong # args: should be \"pointer grab X Y\""},
        {"pointer grab 40000 0", "error: expected a number from -32768 to 32767 but got \"40000\""},
        {"version", "error: wrong # args: should be \"version N|none\""},
        {"version -1", "error: expected a number from 0 to 4294967295 but got \"-1\""},
        {"version six", "error: expected a number from 0 to 4294967295 but got \"six\""},
        {"calls now", "error: wrong # args: should be \"calls\""},
        {"clipboard set-hex abc", "error: expected hexadecimal digits in pairs but got \"abc\""},
        {"device add cd1 3 0", "error: device id 3 already in use"},
        {"device add " + std::string(33, 'n') + " 4 0", "error: device name longer than 32 bytes"},
        {"device add cd1 4 yes", "error: expected 0 or 1 but got \"yes\""},
        {"device set 9 1", "error: no device with id 9"},
        {"device refuse 9", "error: no device with id 9"},
        {"hostcopy error f 29", "error: error number 29 is the end mark of a host copy"},
        {"hostcopy error f 0", "error: expected a number from 1 to 4095 but got \"0\""},
        {"hostcopy set f 4", "error: expected hexadecimal digits in pairs but got \"4\""},
        {"hostcopy repeat f 41 0", "error: expected a number from 1 to 67108864 but got \"0\""},
        {"hostcopy repeat f \"\" 2", "error: expected at least one byte to repeat"},
        {"fault fail -1", "error: expected a number from 0 to 4294967295 but got \"-1\""},
        {"rpci reply \"open", "error: unterminated quoted word"},
    };
    // All cases run on one model, so a refused command that still changed something would show up
    // in the device list afterwards.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.line), c.reply);
    }
    /* Nothing of the refused commands reached the model. */
    EXPECT_EQ(Run("device list"), "ok cd0 3 1");
    // Only guest calls are counted. This test makes none, so the count also shows that control
    // commands do not pass as guest calls.
    EXPECT_TRUE(model.Calls().empty());
}

TEST(HostControlUsage, NamesEveryCommandAtTheStartOfALine)
{
    // The added newline lets the first line of the usage text match the same pattern as the
    // others: a line start, four spaces, then the command. The space at the end of each pattern
    // makes sure that the arguments stop there.
    std::string usage = "\n" + HostControl_Usage();
    for (const char *command : {"version N|none ", "pointer grab X Y ", "clipboard get-hex ",
                                "device add NAME ID 0|1 ", "rpci reply PREFIX REPLY ",
                                "hostcopy error NAME ERRNO ", "fault refuse-open ", "calls "}) {
        EXPECT_NE(usage.find("\n    " + std::string(command)), std::string::npos) << command;
    }
}

} // namespace
