/*
 * HostCommandsTest.cpp --
 *
 *	The host-integration commands (pointer, clipboard, options, devices,
 *	version and host copy) in a plain Tcl interpreter without Tk, against
 *	the simulated host through the in-process seam. Where a host must
 *	answer what the model never would (hostile lengths, failing pieces,
 *	odd data), answers are scripted per command ahead of the model.
 *
 *	GetXPointerPos and SetXPointerPos need an X display and are left to the
 *	GUI tests.
 */

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <tcl.h>

#include "HostModel.h"
#include "host/HostCall.h"
#include "toolbox/app/NativeCommandTable.h"
#include "toolbox/commands/SelectionCommands.h"
#include "version/ToolboxVersion.h"

namespace {

/* The commands under test, in one interpreter for the whole process. */
Tcl_Interp *Interp()
{
    // Built at the first use and then kept, so Tcl variables and procs set by one test are still
    // there in the next. Tests that depend on a variable set it first.
    static Tcl_Interp *interp = [] {
        // Tcl wants this call before any other of its functions, so it must stay ahead of
        // Tcl_CreateInterp.
        Tcl_FindExecutable(nullptr);
        Tcl_Interp *created = Tcl_CreateInterp();
        /* The program's own table; the two X pointer commands are never
         * called here (no display). */
        for (const NativeCommand &command : Toolbox_NativeCommands()) {
            Tcl_CreateCommand(created, command.name, command.proc, nullptr, nullptr);
        }
        return created;
    }();
    return interp;
}

/* Set once the process made a get clipboard length call: from then on the
 * stored selection length is no longer the initial one. */
bool clipboardLengthAsked = false;

// One host call as the command made it, noted before an answer overwrites the registers.
struct Seen {
    HostAccess form;
    uint32_t command;
    uint32_t ebx;
};

// What a script came to: the Tcl return code and the result text, compared together so that a test
// checks both at once.
struct Outcome {
    int code;
    std::string result;
};

// Each test gets a new model, call record and script, but shares the interpreter. A host call is
// noted first, then answered by the scripted value if one is left, else by the hook, else by the
// model.
class HostCommandsTest : public ::testing::Test {
protected:
    /* Scripted EAX answers for one command, used up in order before the
     * model answers that command again. */
    void Answer(HostCommand command, std::vector<uint32_t> eaxes)
    {
        std::deque<uint32_t> &queue = scripted[HostCall_Ecx(command)];
        // Answers are added at the end, so a test may call this several times for one command, as
        // the cphost test does for its opening answers and its data.
        queue.insert(queue.end(), eaxes.begin(), eaxes.end());
    }

    Outcome Eval(const std::string &script)
    {
        int code = Tcl_Eval(Interp(), script.c_str());
        // The text is copied here because the next evaluation replaces the interpreter's result.
        return {code, Tcl_GetStringResult(Interp())};
    }

    /* Like Eval, also returning what the commands printed. */
    Outcome EvalPrinting(const std::string &script, std::string &printed)
    {
        ::testing::internal::CaptureStdout();
        Outcome outcome = Eval(script);
        // This ends the capture, which must happen before another one starts. It replaces what
        // printed held, so a later check sees the output of the last evaluation alone.
        printed = ::testing::internal::GetCapturedStdout();
        return outcome;
    }

    // The EBX values sent with one command, in call order, whoever answered the calls. Clearing
    // calls starts the list anew.
    std::vector<uint32_t> EbxOf(HostCommand command) const
    {
        std::vector<uint32_t> values;
        for (const Seen &call : calls) {
            if (call.command == HostCall_Ecx(command)) {
                values.push_back(call.ebx);
            }
        }
        return values;
    }

    size_t CountOf(HostCommand command) const { return EbxOf(command).size(); }

    HostModel model;
    std::vector<Seen> calls;
    std::map<uint32_t, std::deque<uint32_t>> scripted;
    /* Any other answer of a test's own; true when it answered the call. */
    std::function<bool(HostRegisters &)> hook;

private:
    // Declared last, so it is destroyed first: the callback reaches into the members above and
    // must not be installed when they are gone.
    ScopedHostBackend seam{[this](HostAccess form, HostRegisters &regs) {
        // The high half of ECX can carry a sub-command, so the low half alone names the command.
        uint32_t command = regs.ecx & 0xFFFF;
        calls.push_back({form, command, regs.ebx});
        if (command == HostCall_Ecx(HostCommand::GetClipboardLength)) {
            clipboardLengthAsked = true;
        }
        std::deque<uint32_t> &queue = scripted[command];
        if (!queue.empty()) {
            // A scripted answer sets EAX alone; the other registers go back as the command loaded
            // them. The model does not see the call, so its state stays as it was.
            regs.eax = queue.front();
            queue.pop_front();
        } else if (!hook || !hook(regs)) {
            model.Handle(form, regs);
        }
    }};
};

// The outcome of a command that fails without saying why: an error code and an empty result.
const Outcome Quiet{TCL_ERROR, ""};

bool operator==(const Outcome &a, const Outcome &b)
{
    return a.code == b.code && a.result == b.result;
}

// GoogleTest finds this by its name and the argument's type, so it must stay in the namespace of
// Outcome. It makes a failed comparison show the code and the text.
void PrintTo(const Outcome &outcome, std::ostream *os)
{
    *os << (outcome.code == TCL_OK ? "ok " : "error ") << ::testing::PrintToString(outcome.result);
}

/* The elements of a Tcl list; fails the test when the text is no list. */
std::vector<std::string> Split(const std::string &list)
{
    int count = 0;
    const char **elements = nullptr;
    // With no interpreter passed, Tcl leaves no error message anywhere; the failure added below
    // names the text instead.
    if (Tcl_SplitList(nullptr, list.c_str(), &count, &elements) != TCL_OK) {
        ADD_FAILURE() << "not a proper list: " << ::testing::PrintToString(list);
        return {};
    }
    std::vector<std::string> result(elements, elements + count);
    // Tcl_SplitList puts the pointers and the strings into one block, so one free releases all of
    // it, and the strings have to be copied out first.
    Tcl_Free(reinterpret_cast<char *>(elements));
    return result;
}

/* ---------------------------------------------------------------------------
 * Host pointer: getCursorPos, setCursorPos.
 */

TEST_F(HostCommandsTest, GetCursorPosSplitsEaxIntoSignedHalves)
{
    // X is the high half and Y the low one, each signed: in 0xFF9C0005 the half 0xFF9C is -100 and
    // 0x0005 is 5.
    const struct {
        uint32_t eax;
        const char *expected;
    } cases[] = {
        {0x0010FFFF, "16 -1"},
        {0xFF9C0005, "-100 5"},
        {0x80007FFF, "-32768 32767"},
        {0x00000000, "0 0"},
    };
    for (const auto &c : cases) {
        Answer(HostCommand::GetPointer, {c.eax});
        EXPECT_EQ(Eval("getCursorPos extra words"), (Outcome{TCL_OK, c.expected}))
            << std::hex << c.eax;
    }
    EXPECT_EQ(CountOf(HostCommand::GetPointer), std::size(cases));
}

TEST_F(HostCommandsTest, GetCursorPosFromModel)
{
    // The model's pointer has X -100 until GrabPointer places it.
    EXPECT_EQ(Eval("lindex [getCursorPos] 0").result, "-100");
    model.GrabPointer({321, -7});
    EXPECT_EQ(Eval("getCursorPos"), (Outcome{TCL_OK, "321 -7"}));
}

TEST_F(HostCommandsTest, SetCursorPosSendsLow16BitsXHigh)
{
    // Numbers follow C notation, so 010 is 8. Each is cut to 16 bits: 70000 is 0x11170 and goes
    // out as 0x1170, 65536 becomes 0. Of "12px" the leading 12 counts, and "abc" gives 0.
    const struct {
        const char *args;
        uint32_t ebx;
    } cases[] = {
        {"0x10 010", 0x00100008},        {"1 2", 0x00010002},         {"-1 -2", 0xFFFFFFFE},
        {"0x12345 0x6789A", 0x2345789A}, {"70000 65536", 0x11700000}, {"12px abc", 0x000C0000},
    };
    for (const auto &c : cases) {
        calls.clear();
        EXPECT_EQ(Eval(std::string("setCursorPos ") + c.args), (Outcome{TCL_OK, ""})) << c.args;
        ASSERT_EQ(calls.size(), 1u) << c.args;
        EXPECT_EQ(calls[0].form, HostAccess::Write);
        EXPECT_EQ(calls[0].ebx, c.ebx) << c.args << std::hex << " got " << calls[0].ebx;
    }
    // The last case, "12px abc", is what the model must hold now.
    EXPECT_EQ(model.GuestPointer(), (HostPoint{0x0C, 0}));
}

TEST_F(HostCommandsTest, SetCursorPosWrongCountFailsQuietly)
{
    // The set leaves x as the interpreter's result, so the empty text expected shows that nothing
    // of it remains after the failure. Other tests below use the same trick.
    EXPECT_EQ(Eval("set leftover x; setCursorPos 1"), Quiet);
    EXPECT_EQ(Eval("setCursorPos 1 2 3"), Quiet);
    EXPECT_TRUE(calls.empty());
}

/* ---------------------------------------------------------------------------
 * Host clipboard: oltHasSelection, getSelection, setSelection.
 */

/* Must see the process's initial stored length, so it needs a process of
 * its own (as ctest runs every case). */
TEST_F(HostCommandsTest, GetSelectionBeforeAnyLengthIsEmptyWithoutHostCalls)
{
    if (clipboardLengthAsked) {
        GTEST_SKIP() << "the stored selection length was already set in this process";
    }
    model.SetClipboard(ClipboardState::Text, "host text");
    // The host has a text, but getSelection works from the length stored by an earlier length
    // call, and no such call was made yet.
    EXPECT_EQ(Eval("getSelection"), (Outcome{TCL_OK, ""}));
    EXPECT_TRUE(calls.empty());
}

// Success means that the host has no selection, the opposite of what the name suggests. An unknown
// state is an error, and so is a text, even an empty one.
TEST_F(HostCommandsTest, OltHasSelectionSucceedsOnlyWhenHostHasNone)
{
    const struct {
        ClipboardState state;
        const char *text;
        int code;
    } cases[] = {
        {ClipboardState::None, "", TCL_OK},
        {ClipboardState::Unknown, "", TCL_ERROR},
        {ClipboardState::Text, "abc", TCL_ERROR},
        {ClipboardState::Text, "", TCL_ERROR},
    };
    for (const auto &c : cases) {
        model.SetClipboard(c.state, c.text);
        EXPECT_EQ(Eval("set leftover x; oltHasSelection ignored"), (Outcome{c.code, ""}))
            << static_cast<int>(c.state) << " " << c.text;
    }
    EXPECT_EQ(CountOf(HostCommand::GetClipboardLength), std::size(cases));
    EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), 0u);
}

TEST_F(HostCommandsTest, GetSelectionFetchesStoredLengthAndFoldsCrLf)
{
    // Just a CR directly before an LF is dropped: "\r\r\n\n\r" loses its second CR and keeps the
    // others. A zero byte ends the text, so "ab\0cd" gives "ab".
    const struct {
        std::string host;
        std::string expected;
    } cases[] = {
        {"a\r\nb\rc\r\n", "a\nb\rc\n"},
        {"hello", "hello"},
        {"\r\r\n\n\r", "\r\n\n\r"},
        {std::string("ab\0cd", 5), "ab"},
        {"", ""},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto &c : cases) {
        calls.clear();
        model.SetClipboard(ClipboardState::Text, c.host);
        // This call stores the length that getSelection then uses without asking the host again.
        EXPECT_EQ(Eval("oltHasSelection").code, TCL_ERROR);
        EXPECT_EQ(Eval("getSelection"), (Outcome{TCL_OK, c.expected}))
            << ::testing::PrintToString(c.host);
        EXPECT_EQ(CountOf(HostCommand::GetClipboardLength), 1u);
        // The pieces follow the host's length, not the resulting text: the five bytes around the
        // zero byte take two pieces though two characters result, and an empty text takes none.
        EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), (c.host.size() + 3) / 4);
    }
}

TEST_F(HostCommandsTest, GetSelectionKeepsOnlyLengthBytesOfLastPiece)
{
    /* Length 5: two pieces, of the second only its lowest byte counts. */
    Answer(HostCommand::GetClipboardLength, {5});
    // The pieces read "abcd" and "ezzz", lowest byte first. With length 5 the three z are beyond
    // the end and must not show up.
    Answer(HostCommand::GetClipboardPiece, {0x64636261, 0x7A7A7A65});
    Eval("oltHasSelection");
    EXPECT_EQ(Eval("getSelection"), (Outcome{TCL_OK, "abcde"}));
    EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), 2u);

    /* The next fetch reuses the stored length without asking for it. */
    Answer(HostCommand::GetClipboardPiece, {0x34333231, 0x0A0D0D35});
    EXPECT_EQ(Eval("getSelection"), (Outcome{TCL_OK, "12345"}));
    EXPECT_EQ(CountOf(HostCommand::GetClipboardLength), 1u);
    EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), 4u);
}

TEST_F(HostCommandsTest, GetSelectionAsksAgainAfterNoLength)
{
    model.SetClipboard(ClipboardState::Unknown);
    EXPECT_EQ(Eval("oltHasSelection"), Quiet);
    model.SetClipboard(ClipboardState::Text, "xyz");
    // The stored answer was no usable length, so getSelection asks once more by itself. That makes
    // the second length call, and the text of 3 bytes takes one piece.
    EXPECT_EQ(Eval("getSelection"), (Outcome{TCL_OK, "xyz"}));
    EXPECT_EQ(CountOf(HostCommand::GetClipboardLength), 2u);

    /* Still no length on asking again: an error, and no pieces read. */
    model.SetClipboard(ClipboardState::None);
    EXPECT_EQ(Eval("oltHasSelection"), (Outcome{TCL_OK, ""}));
    model.SetClipboard(ClipboardState::Unknown);
    EXPECT_EQ(Eval("set leftover x; getSelection"), Quiet);
    // Two more length calls: one by oltHasSelection, which found no selection, and one by
    // getSelection, which asked again. The single piece is still the one of "xyz".
    EXPECT_EQ(CountOf(HostCommand::GetClipboardLength), 4u);
    EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), 1u);
}

TEST_F(HostCommandsTest, GetSelectionRefusesLengthsTheBufferCannotHold)
{
    // Negative lengths other than the host's two special answers, very large ones, and the first
    // size that is too long for the buffer.
    const uint32_t lengths[] = {static_cast<uint32_t>(-3), 0x80000000, 0x7FFFFFFF,
                                SELECTION_BUFFER_SIZE, SELECTION_BUFFER_SIZE + 3};
    for (uint32_t length : lengths) {
        Answer(HostCommand::GetClipboardLength, {length});
        EXPECT_EQ(Eval("oltHasSelection"), Quiet);
        EXPECT_EQ(Eval("set leftover x; getSelection"), Quiet) << length;
        EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), 0u) << length;
    }
    // One length call per round: a refused length is stored as such, and getSelection fails on it
    // without asking again.
    EXPECT_EQ(CountOf(HostCommand::GetClipboardLength), std::size(lengths));
}

TEST_F(HostCommandsTest, GetSelectionTakesTheLongestText)
{
    const size_t longest = SELECTION_BUFFER_SIZE - 1;
    // One byte below the buffer size is the longest text taken. It ends in a CR with no byte after
    // it, which must stay, as no LF follows.
    model.SetClipboard(ClipboardState::Text, std::string(longest - 1, 'q') + "\r");
    Eval("oltHasSelection");
    Outcome outcome = Eval("getSelection");
    EXPECT_EQ(outcome.code, TCL_OK);
    EXPECT_EQ(outcome.result, std::string(longest - 1, 'q') + "\r");
    EXPECT_EQ(CountOf(HostCommand::GetClipboardPiece), (longest + 3) / 4);
}

/* The error of oltHasSelection says what the host has: a text, an
 * unknown length, or a length getSelection will not take. */
TEST_F(HostCommandsTest, OltHasSelectionTellsWhatTheHostHas)
{
    const struct {
        uint32_t length;
        const char *code;
    } cases[] = {
        {static_cast<uint32_t>(-2), "NONE"},
        {static_cast<uint32_t>(-1), "ORLITH CLIPBOARD UNKNOWN"},
        {0, "ORLITH CLIPBOARD TEXT"},
        {SELECTION_BUFFER_SIZE - 1, "ORLITH CLIPBOARD TEXT"},
        {SELECTION_BUFFER_SIZE, "ORLITH CLIPBOARD REFUSED"},
        {static_cast<uint32_t>(-3), "ORLITH CLIPBOARD REFUSED"},
    };
    for (const auto &c : cases) {
        Answer(HostCommand::GetClipboardLength, {c.length});
        // The interpreter is shared, so errorCode is set first. It is still NONE for -2, where the
        // host has no selection and the command succeeds. The two sizes around
        // SELECTION_BUFFER_SIZE show where the refusal starts.
        EXPECT_EQ(Eval("set errorCode NONE; catch oltHasSelection; set errorCode"),
                  (Outcome{TCL_OK, c.code}))
            << c.length;
    }
}

/* Host text is UTF-8: a character above U+FFFF comes in as the
 * interpreter's surrogate pair and goes out as four bytes again, from the
 * pair and from the four bytes that Tk leaves in a string it got from X. */
TEST_F(HostCommandsTest, SelectionCarriesCharactersAboveUffffBothWays)
{
    const std::string mixed = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
    model.SetClipboard(ClipboardState::Text, mixed);
    Eval("oltHasSelection");
    // The five characters count as 6, because the last but one is held as two surrogates.
    // Converted to UTF-8 it is the four bytes f09f9880 again.
    EXPECT_EQ(Eval("set t [getSelection]; list [string length $t] "
                   "[binary encode hex [encoding convertto utf-8 $t]]"),
              (Outcome{TCL_OK, "6 61c3a9e282acf09f98807a"}));

    // The same character in three forms: converted from UTF-8, as its four raw bytes, and as the
    // two surrogates of three bytes each. All must reach the host as the same four bytes.
    const char *scripts[] = {
        "setSelection [encoding convertfrom utf-8 [binary decode hex 78f09f9880]]",
        "setSelection [encoding convertfrom identity [binary decode hex 78f09f9880]]",
        "setSelection [encoding convertfrom identity [binary decode hex 78eda0bdedb880]]",
    };
    for (const char *script : scripts) {
        EXPECT_EQ(Eval(script), (Outcome{TCL_OK, ""})) << script;
        EXPECT_EQ(model.GuestClipboard(), "x\xf0\x9f\x98\x80") << script;
    }
}

/* The text of the last fetch goes back as the host's own bytes, CR LF
 * and bytes that are not UTF-8 included; any other text goes in UTF-8. */
TEST_F(HostCommandsTest, SetSelectionGivesTheFetchedTextBackUnchanged)
{
    const std::string host = "a\r\nb\xff\xf0\x9f\x98\x80";
    model.SetClipboard(ClipboardState::Text, host);
    Eval("oltHasSelection");
    EXPECT_EQ(Eval("set fetched [getSelection]; setSelection $fetched").code, TCL_OK);
    EXPECT_EQ(model.GuestClipboard(), host);
    // The added full stop makes it another text than the fetched one, so the host's bytes no
    // longer apply. The line end goes out as the folded LF, and the byte FF as the UTF-8 of that
    // character, C3 BF.
    EXPECT_EQ(Eval("setSelection \"$fetched.\"").code, TCL_OK);
    EXPECT_EQ(model.GuestClipboard(), "a\nb\xc3\xbf\xf0\x9f\x98\x80.");
}

TEST_F(HostCommandsTest, SetSelectionSendsLengthThenPieces)
{
    // Without an argument the clipboard is emptied: length 0 and no pieces. The length counts
    // bytes, so one accented letter gives 2. The last piece is filled with zeros, as in 0x0000006F
    // for the "o" of "hello", and CR LF is sent as it stands.
    const struct {
        const char *script;
        std::string sent;
        std::vector<uint32_t> pieces;
    } cases[] = {
        {"setSelection", "", {}},
        {"setSelection hello", "hello", {0x6C6C6568, 0x0000006F}},
        {"setSelection abcd", "abcd", {0x64636261}},
        {"setSelection \"a\\r\\nb\"", "a\r\nb", {0x620A0D61}},
        {"setSelection \xc3\xa9", "\xc3\xa9", {0x0000A9C3}},
    };
    for (const auto &c : cases) {
        calls.clear();
        EXPECT_EQ(Eval(c.script), (Outcome{TCL_OK, ""})) << c.script;
        EXPECT_EQ(EbxOf(HostCommand::SetClipboardLength),
                  std::vector<uint32_t>{uint32_t(c.sent.size())})
            << c.script;
        EXPECT_EQ(EbxOf(HostCommand::SetClipboardPiece), c.pieces) << c.script;
        EXPECT_EQ(model.GuestClipboard(), c.sent) << c.script;
    }
    calls.clear();
    EXPECT_EQ(Eval("setSelection a b"), Quiet);
    EXPECT_TRUE(calls.empty());
}

/* ---------------------------------------------------------------------------
 * Options: getGUIState, setGUIState.
 */

TEST_F(HostCommandsTest, GetGUIStateReportsWordsInFixedOrder)
{
    // Each set bit that has a word adds the word and a blank, in an order of the command's own.
    // The bits of 0x180 have no word here, and 0x7FF lacks the 0x800 that 0x811 needs for
    // discuropt.
    const struct {
        uint32_t bits;
        const char *expected;
    } cases[] = {
        {0x811, "autograb copypaste discuropt "},
        {0x608, "synctime autoraise noautoraise "},
        {0x000, ""},
        {0x180, ""},
        {0x7FF,
         "autograb autorelease autoscroll copypaste synctime autoraise noautoraise hidecursor "
         "fullscreen "},
    };
    for (const auto &c : cases) {
        model.SetOptions(c.bits);
        EXPECT_EQ(Eval("getGUIState extra"), (Outcome{TCL_OK, c.expected})) << std::hex << c.bits;
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].form, HostAccess::Block);
}

TEST_F(HostCommandsTest, GetGUIStateFailedCallIsAnError)
{
    // HOSTCALL_FAILED in EAX is the failed block call; it must not be read as a set of options
    // with every bit on.
    Answer(HostCommand::GetOptions, {HOSTCALL_FAILED});
    EXPECT_EQ(Eval("set leftover x; getGUIState"), Quiet);
}

TEST_F(HostCommandsTest, SetGUIStateRequestsWordsFoundAsSubstrings)
{
    // A word counts wherever it stands in the text. "noautoraise" contains autoraise and so sets
    // 0x008, while "fullscreen" without the leading "to" matches nothing, and discuropt can be
    // read but not requested.
    const struct {
        const char *text;
        uint32_t bits;
    } cases[] = {
        {"noautoraise", 0x008},
        {"fullscreen", 0x000},
        {"", 0x000},
        {"tofullscreen", 0x080},
        {"autograb towindow synctime", 0x501},
        {"{hidecursor}autorelease,autoscroll", 0x026},
        {"xxcopypastexx discuropt", 0x010},
    };
    for (const auto &c : cases) {
        // The host's options are all on before each case, so a request that merely echoed them
        // would differ from the few bits expected.
        model.SetOptions(0xFFF);
        EXPECT_EQ(Eval(std::string("setGUIState {") + c.text + "}"), (Outcome{TCL_OK, ""}))
            << c.text;
        EXPECT_EQ(model.GuestOptions(), c.bits) << c.text;
    }
    calls.clear();
    EXPECT_EQ(Eval("setGUIState"), Quiet);
    // Several words must come as one argument; two separate ones are a wrong count and fail before
    // any host call.
    EXPECT_EQ(Eval("setGUIState autograb autoscroll"), Quiet);
    EXPECT_TRUE(calls.empty());
}

/* ---------------------------------------------------------------------------
 * Devices: getDeviceList, setDeviceState.
 */

/* One device as getDeviceList writes an ordinary name. */
std::string DeviceText(const std::string &name, int32_t id, bool enabled)
{
    // The blanks around the name are part of the field. The text is 12 characters longer than name
    // and id together, a figure the room test below builds on. Names that need quoting do not
    // follow this form.
    return "{ { " + name + " } " + std::to_string(id) + (enabled ? " 1" : " 0") + " } ";
}

void AddDevice(HostModel &model, const std::string &name, int32_t id, bool enabled)
{
    std::string error;
    // A failed assertion leaves this helper, not the calling test, which goes on without the
    // device.
    ASSERT_TRUE(model.AddDevice(name, id, enabled, error)) << error;
}

TEST_F(HostCommandsTest, GetDeviceListWithoutDevicesIsEmpty)
{
    EXPECT_EQ(Eval("set leftover x; getDeviceList"), (Outcome{TCL_OK, ""}));
    // The first piece of device 0 is asked for and refused; that refusal is how the command learns
    // that the list is at its end.
    EXPECT_EQ(EbxOf(HostCommand::GetDevicePiece), std::vector<uint32_t>{0});
}

TEST_F(HostCommandsTest, GetDeviceListListsDevicesInHostOrder)
{
    AddDevice(model, "cdrom", 3, true);
    AddDevice(model, "floppy disk", -2, false);
    AddDevice(model, std::string(32, 'N'), 0x7FFFFFFF, true);
    EXPECT_EQ(Eval("getDeviceList"),
              (Outcome{TCL_OK, DeviceText("cdrom", 3, true) + DeviceText("floppy disk", -2, false) +
                                   DeviceText(std::string(32, 'N'), 0x7FFFFFFF, true)}));
    // The name field keeps its inner blanks when Tcl takes the list apart.
    EXPECT_EQ(Eval("lindex [getDeviceList] 1 0"), (Outcome{TCL_OK, " floppy disk "}));

    std::vector<uint32_t> expected;
    for (uint32_t index = 0; index < 3; index++) {
        // A device is read as 40 bytes in ten pieces. EBX holds its index in the high half and the
        // byte offset in the low one, so device 2 at offset 36 is 0x00020024.
        for (uint32_t offset = 0; offset < 40; offset += 4) {
            expected.push_back(index << 16 | offset);
        }
    }
    // No count is asked for, so after three devices there is one more call, for index 3, which the
    // model refuses.
    expected.push_back(3 << 16);
    calls.clear();
    Eval("getDeviceList");
    EXPECT_EQ(EbxOf(HostCommand::GetDevicePiece), expected);
}

TEST_F(HostCommandsTest, GetDeviceListEndsAtFirstRefusedPiece)
{
    AddDevice(model, "first", 1, true);
    AddDevice(model, "second", 2, true);
    AddDevice(model, "third", 3, true);
    // Refuses the third piece of the second device and leaves every other call to the model.
    hook = [](HostRegisters &regs) {
        if ((regs.ecx & 0xFFFF) == HostCall_Ecx(HostCommand::GetDevicePiece) &&
            regs.ebx == (1u << 16 | 8)) {
            regs.eax = 0;
            return true;
        }
        return false;
    };
    EXPECT_EQ(Eval("getDeviceList"), (Outcome{TCL_OK, DeviceText("first", 1, true)}));
    std::vector<uint32_t> pieces = EbxOf(HostCommand::GetDevicePiece);
    // Ten pieces for the first device and three for the second, the last of them refused. The
    // half-read device is dropped and the third is not asked for, yet the command succeeds.
    ASSERT_EQ(pieces.size(), 13u);
    EXPECT_EQ(pieces.back(), 1u << 16 | 8);
}

TEST_F(HostCommandsTest, GetDeviceListQuotesAnyNameAsOneElement)
{
    // Names with characters that mean something to Tcl, unbalanced braces, and bytes that are not
    // UTF-8. Each must survive as one element, which is checked by splitting the list and not by
    // comparing its text.
    const std::vector<std::string> names = {
        "{",
        "}",
        "a{b",
        "x}{y",
        "{}",
        "back\\slash",
        "\\",
        "  blanks  ",
        "\"quoted\"",
        "[exit 3]",
        "$env(HOME)",
        "\xff\x80\xc0\x80",
        "#hash",
        "semi;colon",
        "tab\tnl\n",
        "end\\",
        "\\\n",
        "{open",
        std::string(32, '{'),
    };
    for (size_t i = 0; i < names.size(); i++) {
        AddDevice(model, names[i], static_cast<int32_t>(100 + i), i % 2 == 0);
    }
    Outcome outcome = Eval("getDeviceList");
    ASSERT_EQ(outcome.code, TCL_OK);
    std::vector<std::string> devices = Split(outcome.result);
    ASSERT_EQ(devices.size(), names.size()) << outcome.result;
    for (size_t i = 0; i < names.size(); i++) {
        std::vector<std::string> fields = Split(devices[i]);
        ASSERT_EQ(fields.size(), 3u) << ::testing::PrintToString(devices[i]);
        EXPECT_EQ(fields[0], " " + names[i] + " ");
        EXPECT_EQ(fields[1], std::to_string(100 + i));
        EXPECT_EQ(fields[2], i % 2 == 0 ? "1" : "0");
    }
    // Name 9 is "[exit 3]": it has to come back as text and must not be run as a command.
    EXPECT_EQ(Eval("lindex [getDeviceList] 9 0"), (Outcome{TCL_OK, " " + names[9] + " "}));
    EXPECT_EQ(Eval("llength [lindex [getDeviceList] end]"), (Outcome{TCL_OK, "3"}));
}

TEST_F(HostCommandsTest, GetDeviceListStopsBeforeListOutgrowsItsRoom)
{
    /* Room rule: used + name + 30 < 1024. 21 devices of 32-byte names and
     * two-digit ids fill 966 bytes; a last name of 27 bytes just fits. */
    for (const size_t lastName : {27u, 28u}) {
        // Each round starts with an empty model. The seam reaches it through this member, so the
        // new one is used at once.
        model = HostModel();
        std::string listed;
        for (int32_t id = 10; id < 31; id++) {
            AddDevice(model, std::string(32, static_cast<char>('A' + id % 26)), id, true);
            // Each of these entries takes 32 + 2 + 12 = 46 bytes, and 21 of them make 966. With 30
            // more, a name of 27 gives 1023 and fits, while one of 28 gives 1024 and does not.
            listed += DeviceText(std::string(32, static_cast<char>('A' + id % 26)), id, true);
        }
        ASSERT_EQ(listed.size() + lastName + 30, lastName == 27 ? 1023u : 1024u);
        AddDevice(model, std::string(lastName, 'z'), 99, false);
        std::string printed;
        Outcome outcome = EvalPrinting("getDeviceList", printed);
        if (lastName == 27) {
            EXPECT_EQ(outcome,
                      (Outcome{TCL_OK, listed + DeviceText(std::string(27, 'z'), 99, false)}));
            EXPECT_EQ(printed, "");
        } else {
            // The devices that fitted stay in the result although the command fails, and the
            // reason is printed instead of returned.
            EXPECT_EQ(outcome, (Outcome{TCL_ERROR, listed}));
            EXPECT_EQ(printed, "Too many devices\n");
        }
    }
}

TEST_F(HostCommandsTest, GetDeviceListSaysTooManyOncePerList)
{
    /* 30 devices of 32-byte names: 22 fit. Each step changes the host's
     * devices (or not) and reads the list; the line comes for a list not
     * said so last, a list that fitted in between included. */
    for (int32_t id = 1; id <= 30; id++) {
        AddDevice(model, std::string(32, 'd'), id, true);
    }
    const struct {
        const char *what;
        std::function<void()> change;
        const char *printed;
    } steps[] = {
        {"first read", [] {}, "Too many devices\n"},
        {"same list", [] {}, ""},
        {"a listed device's flag", [this] { model.SetDeviceEnabled(3, false); },
         "Too many devices\n"},
        {"same again", [] {}, ""},
        {"the first device left out", [this] { model.SetDeviceEnabled(23, false); },
         "Too many devices\n"},
        {"a list that fits",
         [this] {
             model = HostModel();
             AddDevice(model, "cd", 1, true);
         },
         ""},
        {"too many again",
         [this] {
             for (int32_t id = 2; id <= 30; id++) {
                 AddDevice(model, std::string(32, 'd'), id, true);
             }
         },
         "Too many devices\n"},
    };
    for (const auto &step : steps) {
        step.change();
        std::string printed;
        EvalPrinting("getDeviceList", printed);
        EXPECT_EQ(printed, step.printed) << step.what;
    }
}

TEST_F(HostCommandsTest, SetDeviceStateSendsIdWithConnectBit)
{
    AddDevice(model, "cdrom", 3, false);
    AddDevice(model, "usb", 8, true);
    AddDevice(model, "locked", 16, true);
    model.RefuseDevice(16);
    const struct {
        const char *args;
        uint32_t ebx;
        const char *result;
    } cases[] = {
        {"3 1", 0x80000003, "1"},  {"010 0", 0x00000008, "1"}, {"0x10 1", 0x80000010, "0"},
        {"77 0", 0x0000004D, "0"}, {"3 0", 0x00000003, "1"},
    };
    for (const auto &c : cases) {
        calls.clear();
        EXPECT_EQ(Eval(std::string("setDeviceState ") + c.args), (Outcome{TCL_OK, ""})) << c.args;
        EXPECT_EQ(EbxOf(HostCommand::SetDeviceState), std::vector<uint32_t>{c.ebx}) << c.args;
        EXPECT_EQ(Eval("set ::setDeviceStateResult"), (Outcome{TCL_OK, c.result})) << c.args;
    }
    // The last case disconnected device 3 again, and the second case disconnected device 8.
    EXPECT_FALSE(model.Devices()[0].enabled);
    EXPECT_FALSE(model.Devices()[1].enabled);

    /* Any nonzero answer means done. */
    for (uint32_t eax : {0x80000000u, 0x00000100u, 0u}) {
        Answer(HostCommand::SetDeviceState, {eax});
        EXPECT_EQ(Eval("setDeviceState 3 1; set ::setDeviceStateResult"),
                  (Outcome{TCL_OK, eax != 0 ? "1" : "0"}))
            << std::hex << eax;
    }
}

TEST_F(HostCommandsTest, SetDeviceStateSetsGlobalResultFromInsideProc)
{
    AddDevice(model, "cdrom", 3, false);
    Eval("set ::setDeviceStateResult unset");
    // The proc has a local variable of the same name. The command must write the global one, so
    // the proc still returns "local".
    Eval("proc connect {} { set setDeviceStateResult local; setDeviceState 3 1;"
         " return $setDeviceStateResult }");
    EXPECT_EQ(Eval("connect"), (Outcome{TCL_OK, "local"}));
    EXPECT_EQ(Eval("set ::setDeviceStateResult"), (Outcome{TCL_OK, "1"}));
    EXPECT_TRUE(model.Devices()[0].enabled);
}

TEST_F(HostCommandsTest, SetDeviceStateRejectsBadArgumentsWithoutHostCall)
{
    std::string printed;
    // The state must be exactly 0 or 1; other words that Tcl would take as a boolean are refused
    // with a message. A wrong number of arguments fails without printing.
    EXPECT_EQ(EvalPrinting("setDeviceState 3 yes", printed), Quiet);
    EXPECT_EQ(printed, "Unexpected device state yes\n");
    EXPECT_EQ(EvalPrinting("setDeviceState 3 {}", printed), Quiet);
    EXPECT_EQ(printed, "Unexpected device state \n");
    EXPECT_EQ(EvalPrinting("setDeviceState 3", printed), Quiet);
    EXPECT_EQ(EvalPrinting("setDeviceState 3 1 1", printed), Quiet);
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(calls.empty());
}

/* An id that does not fit below the connect bit would act on another
 * device; it is refused before any host call, and the outcome says so. */
TEST_F(HostCommandsTest, SetDeviceStateRefusesIdsBeyond31Bits)
{
    AddDevice(model, "cdrom", 2, false);
    // Cut to 32 bits, the first, second and fourth of these would all address device 2: 4294967298
    // is 2 above 2^32, and -0x7FFFFFFE has the bits of 0x80000002. The last one does not even fit
    // in 64 bits.
    for (const char *id :
         {"0x80000002", "4294967298", "-1", "-0x7FFFFFFE", "99999999999999999999"}) {
        calls.clear();
        // Set to 1 first, so the 0 found afterwards must come from the refusal itself and is not
        // left from an earlier call.
        Eval("set ::setDeviceStateResult 1");
        std::string printed;
        EXPECT_EQ(EvalPrinting(std::string("setDeviceState ") + id + " 1", printed), Quiet) << id;
        EXPECT_EQ(printed, std::string("Unexpected device id ") + id + "\n");
        EXPECT_EQ(Eval("set ::setDeviceStateResult"), (Outcome{TCL_OK, "0"})) << id;
        EXPECT_TRUE(calls.empty()) << id;
    }
    EXPECT_FALSE(model.Devices()[0].enabled);
    calls.clear();
    // The largest id that leaves bit 31 free passes. The model does not know the device, which is
    // no error of the command.
    EXPECT_EQ(Eval("setDeviceState 0x7FFFFFFF 0"), (Outcome{TCL_OK, ""}));
    EXPECT_EQ(EbxOf(HostCommand::SetDeviceState), std::vector<uint32_t>{0x7FFFFFFF});
}

/* ---------------------------------------------------------------------------
 * Version and host copy: about, cphost.
 */

TEST_F(HostCommandsTest, AboutGivesBuildPart)
{
    // The result ends in a blank after the build name, and the host is not asked.
    EXPECT_EQ(Eval("about"), (Outcome{TCL_OK, std::string(TOOLBOX_BUILD_NAME) + " "}));
    EXPECT_EQ(Eval("about now"), Quiet);
    EXPECT_TRUE(calls.empty());
}

TEST_F(HostCommandsTest, CphostSendsStartNameAndZeroBeforeData)
{
    model.SetHostCopyData("notes.txt", "hello, world");
    EXPECT_EQ(Eval("cphost notes.txt"), (Outcome{TCL_OK, "hello, world"}));
    std::vector<uint32_t> sent = EbxOf(HostCommand::HostCopy);
    // The copy opens with the mark 0xFF, then sends the name one byte per call and a zero to end
    // it.
    std::vector<uint32_t> expected = {0xFF, 'n', 'o', 't', 'e', 's', '.', 't', 'x', 't', 0};
    ASSERT_GT(sent.size(), expected.size());
    EXPECT_EQ(std::vector<uint32_t>(sent.begin(), sent.begin() + 11), expected);
    // Eleven calls for mark, name and zero, three for the 12 bytes of data, and one that receives
    // the end mark.
    EXPECT_EQ(sent.size(), 11u + 3 + 1);
    EXPECT_EQ(sent.back(), 0u);

    /* Bytes 0x80 and up go out sign-extended. */
    calls.clear();
    model.SetHostCopyData("\xc3\xa9", "accent");
    EXPECT_EQ(Eval("cphost \xc3\xa9"), (Outcome{TCL_OK, "accent"}));
    sent = EbxOf(HostCommand::HostCopy);
    // Stops the test before the range below could run past the end of a record that is too short.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(sent.begin(), sent.begin() + 4),
              (std::vector<uint32_t>{0xFF, 0xFFFFFFC3, 0xFFFFFFA9, 0}));
}

TEST_F(HostCommandsTest, CphostCollectsDataUntilEndOrError)
{
    const uint32_t end = static_cast<uint32_t>(HOSTCALL_HOSTCOPY_END);
    const struct {
        std::vector<uint32_t> data; /* answers after start, "f" and its zero */
        Outcome expected;
        size_t dataCalls;
    } cases[] = {
        {{0x64636261, 0x00006665, end}, {TCL_OK, "abcdef"}, 3},
        {{end}, {TCL_OK, ""}, 1},
        {{0x62610063, 0x00000000, 0x7F01FF7E, end}, {TCL_OK, "c\x7e\xff\x01\x7f"}, 4},
        {{0x41414141, 0x80414141, 0x42424242, end}, {TCL_ERROR, "NO ERROR MSG"}, 2},
        {{0x41414141, static_cast<uint32_t>(-2)}, {TCL_ERROR, "No such file or directory"}, 2},
        {{static_cast<uint32_t>(-13)}, {TCL_ERROR, "Permission denied"}, 1},
        {{static_cast<uint32_t>(-200)}, {TCL_ERROR, "NO ERROR MSG"}, 1},
        {{static_cast<uint32_t>(-5000)}, {TCL_ERROR, "NO ERROR MSG"}, 1},
    };
    for (const auto &c : cases) {
        calls.clear();
        // A case that ends in an error can leave answers unused, and these must not reach the next
        // case.
        scripted.clear();
        /* Answers to the start, the name and its zero are no data. */
        Answer(HostCommand::HostCopy, {0x31313131, 0x32323232, 0x33333333});
        Answer(HostCommand::HostCopy, c.data);
        EXPECT_EQ(Eval("cphost f"), c.expected) << c.expected.result;
        EXPECT_EQ(CountOf(HostCommand::HostCopy), 3 + c.dataCalls) << c.expected.result;
    }
}

TEST_F(HostCommandsTest, CphostReportsHostErrors)
{
    EXPECT_EQ(Eval("cphost missing"), (Outcome{TCL_ERROR, "No such file or directory"}));
    // The number is the system's error code, here 13 for a refused permission.
    model.SetHostCopyError("locked", 13);
    EXPECT_EQ(Eval("cphost locked"), (Outcome{TCL_ERROR, "Permission denied"}));

    /* An error at the start mark ends the copy before the name. */
    calls.clear();
    Answer(HostCommand::HostCopy, {static_cast<uint32_t>(-5)});
    EXPECT_EQ(Eval("cphost any"), (Outcome{TCL_ERROR, "Input/output error"}));
    EXPECT_EQ(CountOf(HostCommand::HostCopy), 1u);
}

/* A host that never sends the end mark: whatever its pieces carry, the
 * copy ends after as many data calls as a 1 MiB file needs. */
TEST_F(HostCommandsTest, CphostEndsAHostThatNeverStops)
{
    const size_t maxDataCalls = (1u << 20) / 4;
    // Because a zero byte ends its piece, the first two values bring no data at all. A limit on
    // the collected size alone would not stop them, so the calls have to be counted.
    for (uint32_t piece : {0x00000000u, 0x41414100u, 0x41414141u}) {
        calls.clear();
        hook = [piece](HostRegisters &regs) {
            regs.eax = piece;
            return true;
        };
        EXPECT_EQ(Eval("cphost endless"), (Outcome{TCL_ERROR, "File too large"})) << piece;
        /* The start mark, the name, its zero, then the data calls. */
        EXPECT_EQ(CountOf(HostCommand::HostCopy), 1 + 7 + 1 + maxDataCalls + 1) << piece;
    }

    /* A file of exactly 1 MiB still comes through. */
    calls.clear();
    size_t dataCalls = 0;
    // Here the counter takes in every call, so the 9 are the start mark, seven letters and zero.
    // After them come 262144 full pieces, and then the end mark. The hook refers to this local
    // counter and must not be called once the test has returned.
    hook = [&dataCalls, maxDataCalls](HostRegisters &regs) {
        regs.eax = dataCalls++ < 9 + maxDataCalls ? 0x41414141u
                                                  : static_cast<uint32_t>(HOSTCALL_HOSTCOPY_END);
        return true;
    };
    Outcome whole = Eval("cphost endless");
    EXPECT_EQ(whole.code, TCL_OK);
    EXPECT_EQ(whole.result.size(), size_t{1} << 20);
}

TEST_F(HostCommandsTest, CphostWrongCountGivesUsage)
{
    // Unlike most commands here, this one explains a wrong argument count in its result.
    const Outcome usage{TCL_ERROR, "usage: cphost filename"};
    EXPECT_EQ(Eval("cphost"), usage);
    EXPECT_EQ(Eval("cphost a b"), usage);
    EXPECT_TRUE(calls.empty());
}

} // namespace
