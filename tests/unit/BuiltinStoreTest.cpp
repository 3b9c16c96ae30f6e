/*
 * BuiltinStoreTest.cpp --
 *
 *	The builtin file store, its file system, channels, `source` and
 *	`Et_NewBuiltinFile`, in a plain Tcl interpreter (no Tk).
 */

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tcl.h>
#include <unistd.h>

#include "embed/BuiltinCommands.h"
#include "embed/BuiltinFilesystem.h"
#include "embed/BuiltinStore.h"

namespace {

/* A small table of our own; the program's generated table is not linked. */
char sixBytes[] = "abcdef";
char failingScript[] = "set a 1\nset b 2\nerror boom\nset c 3\n";
char nestingScript[] = "source third.tcl\n";
// The return ends the file at 42; if evaluation ran on past it, the result would be 0.
char resultScript[] = "set x 41\nreturn [incr x]\nset x 0\n";
char infoScript[] = "info script\n";
// Holds a zero byte after the first six, so the length must come from sizeof (10 - 1 = 9); strlen
// would stop at 6.
char binaryData[] = "GIF89a\0\1\2";
// Twenty characters longer than the 150 that the errorInfo trace keeps of a file name.
std::string longName(170, 'n');

// Lengths leave out the closing zero byte. The "nodata" row has a null data pointer and must
// behave like a missing file. The absolute names give the folder tests their tree, and c.txt is
// there to be left out by the *.enc pattern.
BuiltinFile fixtureTable[] = {
    {"six.txt", sixBytes, 6, nullptr},
    {"third.tcl", failingScript, sizeof failingScript - 1, nullptr},
    {"nest.tcl", nestingScript, sizeof nestingScript - 1, nullptr},
    {"result.tcl", resultScript, sizeof resultScript - 1, nullptr},
    {"whoami.tcl", infoScript, sizeof infoScript - 1, nullptr},
    {"image.gif", binaryData, sizeof binaryData - 1, nullptr},
    {"nodata", nullptr, 0, nullptr},
    {"old.txt", sixBytes, 6, nullptr},
    {"/orlith-test/lib/enc/a.enc", sixBytes, 6, nullptr},
    {"/orlith-test/lib/enc/b.enc", sixBytes, 6, nullptr},
    {"/orlith-test/lib/enc/c.txt", sixBytes, 6, nullptr},
};

// Filled in by FirstChannel::SetUp and read by the channel name test, which may run after other
// tests have opened channels.
std::string firstChannelName;

// Builds the interpreter on the first call and hands out the same one afterwards. Tcl variables,
// added files and the channel counter therefore carry over from test to test, and a name added by
// one test stays taken for the rest.
Tcl_Interp *SharedInterp()
{
    static Tcl_Interp *interp = [] {
        // Tcl needs this call before the first interpreter is created, as it sets up the library
        // and its encodings.
        Tcl_FindExecutable(nullptr);
        Tcl_Interp *created = Tcl_CreateInterp();
        BuiltinFilesystem_Register();
        LoadBuiltinTable(fixtureTable);
        AddBuiltinFile(longName.c_str(), failingScript, sizeof failingScript - 1);
        BuiltinCommands_Register(created);
        return created;
    }();
    return interp;
}

/* Opens the first builtin channel of the process before any test runs. */
class FirstChannel : public ::testing::Environment {
    void SetUp() override
    {
        Tcl_Interp *interp = SharedInterp();
        ASSERT_EQ(Tcl_Eval(interp, "set f [open six.txt]; close $f; set f"), TCL_OK);
        firstChannelName = Tcl_GetStringResult(interp);
    }
};
// Registered during static initialisation, before the test run starts; googletest takes ownership
// of the object, so it must not be deleted here.
const auto *firstChannelEnvironment = ::testing::AddGlobalTestEnvironment(new FirstChannel);

class BuiltinTest : public ::testing::Test {
protected:
    Tcl_Interp *interp = SharedInterp();

    /* Evaluates a script, expecting the given completion code. */
    std::string Eval(const std::string &script, int expectedCode = TCL_OK)
    {
        int code = Tcl_Eval(interp, script.c_str());
        // Copied at once, since the next evaluation overwrites the interpreter's result.
        std::string result = Tcl_GetStringResult(interp);
        EXPECT_EQ(code, expectedCode) << script << " -> " << result;
        return result;
    }
    // Meant to follow an Eval that ended in TCL_ERROR, which is what fills errorInfo.
    std::string ErrorInfo() { return Tcl_GetVar(interp, "errorInfo", TCL_GLOBAL_ONLY); }
};

TEST(BuiltinNameHashTest, KnownValuesAndBuckets)
{
    // Fixed numbers pin the hash itself, so a changed algorithm fails here even if lookups still
    // agree with each other.
    EXPECT_EQ(BuiltinNameHash("toolbox.tcl"), 2018409448);
    EXPECT_EQ(BuiltinBucket("toolbox.tcl"), 10);
    EXPECT_EQ(BuiltinNameHash(""), 0);
    EXPECT_EQ(BuiltinBucket(""), 0);
    /* Bytes above 127 count as negative, and the result is never negative. */
    EXPECT_GE(BuiltinNameHash("\xff\xfe\x80"), 0);
    EXPECT_LT(BuiltinBucket("\xff\xfe\x80"), BUILTIN_BUCKET_COUNT);
}

TEST_F(BuiltinTest, LookupIsExactAndNewerEntriesShadowOlder)
{
    ASSERT_NE(FindBuiltinFile("six.txt"), nullptr);
    EXPECT_EQ(FindBuiltinFile("./six.txt"), nullptr);
    EXPECT_EQ(FindBuiltinFile("/six.txt"), nullptr);
    EXPECT_EQ(FindBuiltinFile("SIX.TXT"), nullptr);

    // The check on the data pointer holds only if the store keeps the caller's buffer instead of
    // copying it, so the array is static and outlives the test.
    static char newer[] = "set shadowed new";
    AddBuiltinFile("shadow.tcl", "set shadowed old", 16);
    AddBuiltinFile("shadow.tcl", newer, sizeof newer - 1);
    EXPECT_EQ(FindBuiltinFile("shadow.tcl")->data, newer);
    EXPECT_EQ(Eval("source shadow.tcl"), "new");
}

TEST_F(BuiltinTest, FileCommandsSeeBuiltinFilesInAnyDirectory)
{
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    Eval("cd /");
    EXPECT_EQ(Eval("file exists six.txt"), "1");
    EXPECT_EQ(Eval("file size six.txt"), "6");
    EXPECT_EQ(Eval("file readable six.txt"), "1");
    EXPECT_EQ(Eval("file exists ./six.txt"), "0");
    EXPECT_EQ(Eval("file exists nodata"), "0");
    /* Write permission is a question for the real file system: there is no
     * file "six.txt" in "/". */
    EXPECT_EQ(Eval("file writable six.txt"), "0");
    Eval("cd {" + std::string(cwd) + "}");
}

/* The folders of absolute builtin names answer as read-only folders that
 * list their files, as Tcl's encoding look-up needs; "/" stays the
 * system's. */
TEST_F(BuiltinTest, FoldersOfAbsoluteNamesAnswerAsFolders)
{
    EXPECT_EQ(Eval("file isdirectory /orlith-test/lib/enc"), "1");
    EXPECT_EQ(Eval("file isdirectory /orlith-test"), "1");
    EXPECT_EQ(Eval("file writable /orlith-test/lib/enc"), "0");
    EXPECT_EQ(Eval("lsort [glob -directory /orlith-test/lib/enc *.enc]"),
              "/orlith-test/lib/enc/a.enc /orlith-test/lib/enc/b.enc");
    EXPECT_EQ(Eval("glob -nocomplain -types d -directory /orlith-test/lib/enc *"), "");
    // A builtin file used as a folder lists nothing instead of raising an error.
    EXPECT_EQ(Eval("glob -nocomplain -directory /orlith-test/lib/enc/a.enc *"), "");
    std::string openFolder = Eval("open /orlith-test/lib/enc", TCL_ERROR);
    EXPECT_EQ(openFolder,
              "couldn't open \"/orlith-test/lib/enc\": illegal operation on a directory");
    // "lib/en" is a leading part of "lib/enc" as text only; a folder name has to end where a slash
    // follows.
    EXPECT_EQ(Eval("file isdirectory /orlith-test/lib/en"), "0");
    EXPECT_EQ(Eval("expr {\"tmp\" in [glob -tails -directory / *]}"), "1");
}

TEST_F(BuiltinTest, ChannelReadsWholeFileAndClampsSeeks)
{
    Eval("set f [open six.txt w]");
    EXPECT_EQ(Eval("read $f"), "abcdef");
    EXPECT_EQ(Eval("eof $f"), "1");
    Eval("seek $f -5 start");
    EXPECT_EQ(Eval("tell $f"), "0");
    Eval("seek $f 10 end");
    EXPECT_EQ(Eval("tell $f"), "6");
    /* The largest offsets either way from a base within the file: the sum
     * would overflow, the clamp does not. */
    Eval("seek $f 3 start; seek $f 0x7FFFFFFFFFFFFFFF current");
    EXPECT_EQ(Eval("tell $f"), "6");
    Eval("seek $f -0x7FFFFFFFFFFFFFFF end");
    EXPECT_EQ(Eval("tell $f"), "0");
    Eval("seek $f 2 start; seek $f 1 current");
    EXPECT_EQ(Eval("read $f 2"), "de");
    EXPECT_NE(Eval("puts $f x", TCL_ERROR).find("wasn't opened for writing"), std::string::npos);
    Eval("close $f");

    Eval("set f [open image.gif]; fconfigure $f -translation binary");
    EXPECT_EQ(Eval("string length [read $f]"), std::to_string(sizeof binaryData - 1));
    Eval("close $f");
}

TEST_F(BuiltinTest, ChannelNamesCountFromOneAndNeverRepeat)
{
    EXPECT_EQ(firstChannelName.substr(0, 5), "etbi_");
    EXPECT_EQ(firstChannelName.substr(firstChannelName.rfind('_')), "_1");

    std::string prefix = firstChannelName.substr(0, firstChannelName.rfind('_') + 1);
    std::string a = Eval("set f [open six.txt]; close $f; set f");
    std::string b = Eval("set f [open six.txt]; close $f; set f");
    ASSERT_EQ(a.substr(0, prefix.size()), prefix);
    ASSERT_EQ(b.substr(0, prefix.size()), prefix);
    // The counter after the last underscore is hexadecimal, so "a" follows "9"; parsed as decimal,
    // the step of one would be lost there.
    unsigned na = std::stoul(a.substr(prefix.size()), nullptr, 16);
    unsigned nb = std::stoul(b.substr(prefix.size()), nullptr, 16);
    EXPECT_EQ(nb, na + 1);
}

TEST_F(BuiltinTest, SourceErrors)
{
    // An absolute path such as /etc/hostname is refused as well, because source looks only in the
    // builtin store and does not fall back to the disk.
    struct Case {
        const char *script;
        const char *message;
    } cases[] = {
        {"source", "wrong # args: should be \"source FILENAME\""},
        {"source a b", "wrong # args: should be \"source FILENAME\""},
        {"source -encoding utf-8", "wrong # args: should be \"source FILENAME\""},
        {"source ./six.txt", "no such file: \"./six.txt\""},
        {"source /etc/hostname", "no such file: \"/etc/hostname\""},
        {"source nodata", "no such file: \"nodata\""},
        {"source -encoding utf-8 missing.tcl", "no such file: \"missing.tcl\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Eval(c.script, TCL_ERROR), c.message) << c.script;
    }
}

TEST_F(BuiltinTest, SourceAddsFileLineToErrorInfoPerLevel)
{
    EXPECT_EQ(Eval("source third.tcl", TCL_ERROR), "boom");
    EXPECT_NE(ErrorInfo().find("\n    (file \"third.tcl\" line 3)"), std::string::npos);

    // Each nested source adds its own line while the error travels outwards, so both files appear
    // in the trace.
    Eval("source nest.tcl", TCL_ERROR);
    EXPECT_NE(ErrorInfo().find("(file \"third.tcl\" line 3)"), std::string::npos);
    EXPECT_NE(ErrorInfo().find("(file \"nest.tcl\" line 1)"), std::string::npos);

    Eval("source " + longName, TCL_ERROR);
    std::string cut = "(file \"" + longName.substr(0, 150) + "\" line 3)";
    EXPECT_NE(ErrorInfo().find(cut), std::string::npos) << ErrorInfo();
}

TEST_F(BuiltinTest, SourceResultsAndInfoScript)
{
    EXPECT_EQ(Eval("source result.tcl"), "42");
    EXPECT_EQ(Eval("source -encoding utf-8 result.tcl"), "42");
    EXPECT_EQ(Eval("source whoami.tcl"), "whoami.tcl");
    // The script name is put back once the file ends, here to the empty name of the top level.
    EXPECT_EQ(Eval("info script"), "");
}

/* A sourced script that renames itself with `info script NAME` leaves the
 * interpreter sound: the old name is released once, the new one when the
 * file ends, and the outer file's name comes back. The run happens in a
 * child process, where a double release shows as a crash once the freed
 * object is reused. */
TEST_F(BuiltinTest, InfoScriptRenamedInsideSourceIsReleasedOnce)
{
    // Failed expectations inside the child do not reach the parent, so the verdict travels as the
    // exit code: 0 for right answers, 3 for wrong ones, and a signal for a crash. The inner file
    // answers "x" and the outer one then sees its own name again, giving "x outer.tcl". The 300000
    // small lists make reuse of freed memory likely.
    EXPECT_EXIT(
        {
            Eval("Et_NewBuiltinFile renamer.tcl {info script x; info script}");
            Eval("Et_NewBuiltinFile outer.tcl {list [source renamer.tcl] [info script]}");
            bool ok = Eval("source outer.tcl") == "x outer.tcl" && Eval("info script").empty();
            Eval("set l {}; for {set i 0} {$i < 300000} {incr i} {lappend l [list $i $i]}; "
                 "unset l; info script q; info script");
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BuiltinTest, NewBuiltinFileAddsAndHides)
{
    EXPECT_EQ(Eval("Et_NewBuiltinFile x", TCL_ERROR),
              "wrong # args: should be \"Et_NewBuiltinFile filename data\"");
    Eval("Et_NewBuiltinFile made.tcl {set made [list \xc3\xa9 1]}");
    EXPECT_EQ(Eval("source made.tcl"), "\xc3\xa9 1");
    /* A path object that was declined before the file existed is asked
     * again afterwards. */
    Eval("set p later.tcl; file exists $p");
    // Adding a file has to make Tcl drop what it cached in the path object, or the second check
    // would still answer 0.
    Eval("Et_NewBuiltinFile $p {set later 1}");
    EXPECT_EQ(Eval("file exists $p"), "1");
    // Hides the table's entry for the rest of the run, which is why this name is not shared with
    // other tests.
    Eval("Et_NewBuiltinFile old.txt {replaced}");
    EXPECT_EQ(Eval("set f [open old.txt]; set t [read $f]; close $f; set t"), "replaced");
    /* Binary data keeps its bytes. */
    Eval("Et_NewBuiltinFile bin.dat [binary format c3 {0 200 255}]");
    // As UTF-8 text the byte 200 would take two bytes, so a length of 3 shows that the raw bytes
    // were stored.
    EXPECT_EQ(FindBuiltinFile("bin.dat")->length, 3);
    // Where char is signed, 200 would read as -56 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(FindBuiltinFile("bin.dat")->data[1]), 200);
}

} // namespace
