/*
 * FormattedTest.cpp --
 *
 *	The front ends of Formatted.h against a real interpreter, and the
 *	compile-time checking of their formats.
 */

#include "embed/Formatted.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

/* --- compile-time checking --------------------------------------------------
 * The front ends run FormatCheckKinds in a consteval constructor, so each
 * rejected pair below is a compile error when written as a call, e.g.
 *     FormatAlloc("%d", 1L);              // FormatErrorArgumentKind
 *     FormatAlloc("%s", std::string_view("x"));
 *     SetResultFormatted(interp, "%s %s", name);   // FormatErrorTooFewArguments
 * (A requires-expression cannot show that: it does not evaluate the
 * consteval call.) */

template <class... Args> constexpr FormatCheck::Outcome Check(const char *format)
{
    // Keeps only the status; the index of the offending argument is dropped, so the one assertion
    // about it calls FormatCheckArgs directly.
    return FormatCheckArgs<Args...>(format).status;
}

// The fixed underlying types matter: SmallEnum fits in an int and passes for %d and %r, while the
// 64-bit WideEnum must be refused.
enum SmallEnum : uint8_t { SMALL_ONE = 1 };
enum class WideEnum : uint64_t { One = 1 };

constexpr FormatCheck::Outcome OK = FormatCheck::Ok;
constexpr FormatCheck::Outcome KIND = FormatCheck::ArgumentKind;

// An escaped percent and the unknown directives %' and %y take no argument, so an empty argument
// list satisfies them.
static_assert(Check<>("plain %% %'x %y") == OK);
static_assert(Check<int, unsigned, short, char, bool, int32_t, uint32_t>("%d%u%x%o%b%c%i") == OK);
static_assert(Check<SmallEnum, unsigned char>("%d %r") == OK);
// Each star takes an int of its own before the value: width, then precision, then the double.
static_assert(Check<int, int, double>("%*.*f") == OK);
static_assert(Check<int, double>("%-*.3lg") == OK);
static_assert(Check<float, double>("%e %G") == OK);
static_assert(Check<const char *, char *, std::string, char[4], std::nullptr_t>("%s%q%s%q%s") ==
              OK);
static_assert(Check<char *, int *>("%z%n") == OK);
static_assert(Check<int>("%*") == OK); /* ends inside a directive after its width */

// The match is by width as well as by signedness and class: a long or size_t is refused for %d
// rather than narrowed.
static_assert(Check<long>("%d") == KIND);
static_assert(Check<unsigned long>("%u") == KIND);
static_assert(Check<long long>("%x") == KIND);
static_assert(Check<size_t>("%d") == KIND);
static_assert(Check<WideEnum>("%d") == KIND);
static_assert(Check<const char *>("%p") == KIND);
static_assert(Check<double>("%d") == KIND);
static_assert(Check<int>("%f") == KIND);
static_assert(Check<long double>("%f") == KIND);
static_assert(Check<int>("%s") == KIND);
// A string_view need not end in a null byte, so it cannot stand in for a C string.
static_assert(Check<std::string_view>("%s") == KIND);
// %z accepts a plain char * but not a constant pointer, an array or a std::string.
static_assert(Check<const char *>("%z") == KIND);
static_assert(Check<char[4]>("%z") == KIND);
static_assert(Check<std::string>("%z") == KIND);
// %n stores through its pointer, so the target must not be const.
static_assert(Check<const int *>("%n") == KIND);
// The star is checked like any value: the long fails as a width although the double after it is
// right.
static_assert(Check<long, double>("%*f") == KIND);
// Argument indexes count from zero, so the int that meets %s is number 1.
static_assert(FormatCheckArgs<int, int>("%d %s").argument == 1);

static_assert(Check<>("%d") == FormatCheck::TooFewArguments);
// The single int is used up by the star, which leaves nothing for the d.
static_assert(Check<int>("%*d") == FormatCheck::TooFewArguments);
static_assert(Check<int>("") == FormatCheck::TooManyArguments);
static_assert(Check<int>("%%") == FormatCheck::TooManyArguments);
// The quote ends the directive, so the d is plain text and the int is left over.
static_assert(Check<int>("%'d") == FormatCheck::TooManyArguments);
static_assert(Check<>("50%") == FormatCheck::LonePercent);

/* --- front ends ----------------------------------------------------------- */

class FormattedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Tcl must be initialised before the first Tcl_CreateInterp. The static runs this once per
        // process even if the suite is set up again, and the comma turns the void call into a
        // value to store.
        static const bool initialised = (Tcl_FindExecutable(nullptr), true);
        (void)initialised;
    }
    void SetUp() override
    {
        interp = Tcl_CreateInterp();
        etEvalTrace = 0;
    }
    void TearDown() override
    {
        // The trace flag is a global shared by the tests, so it is cleared here too in case a test
        // stopped while it was on.
        etEvalTrace = 0;
        Tcl_DeleteInterp(interp);
    }
    // The copy is needed because Tcl's result string belongs to the interpreter and may change
    // with the next evaluation.
    std::string Result() const { return Tcl_GetStringResult(interp); }

    Tcl_Interp *interp = nullptr;
};

/* Takes a string from Tcl_Alloc and frees it. */
std::string Take(char *text)
{
    std::string copy = text;
    Tcl_Free(text);
    return copy;
}

// Plain varargs bypass the argument checks and conversions of the front ends, so callers must pass
// c_str() and not a std::string.
char *AllocV(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = FormatAllocV(format, args);
    va_end(args);
    return text;
}

TEST_F(FormattedTest, FormatAllocMakesHeapStringsOfAnyLength)
{
    /* Around the 200-byte start buffer, and far past it. */
    for (int length : {0, 1, 198, 199, 200, 201, 450, 5000}) {
        SCOPED_TRACE(length);
        std::string body(length, 'x');
        EXPECT_EQ(Take(FormatAlloc("%s", body)), body);
        // The brackets and the digit add three characters, so a body of 198 makes a text of 201
        // and crosses the buffer size in the middle of the format.
        EXPECT_EQ(Take(FormatAlloc("<%s>%d", body, 7)), "<" + body + ">7");
    }
    // Four characters come from "a|b|" and 990 from the padded number, 994 in all.
    EXPECT_EQ(Take(FormatAlloc("%s|%s|%990d", "a", "b", 1)).size(), 994u);
}

TEST_F(FormattedTest, FormatAllocVReadsAVaList)
{
    EXPECT_EQ(Take(AllocV("%s=%d", "x", 3)), "x=3");
    std::string body(300, 'y');
    // 0.25 becomes "0.3" because this formatter rounds the half up; a C library that rounds ties
    // to even would print 0.2.
    EXPECT_EQ(Take(AllocV("%s%.1f", body.c_str(), 0.25)), body + "0.3");
}

TEST_F(FormattedTest, PacksEachArgumentTypeForItsConversion)
{
    enum Colour : uint8_t { RED = 2 };
    const std::string name = "file name";
    char buffer[8] = "buf";
    int count = -1;
    char *owned = FormatAlloc("%s", "owned");
    // The null pointer for %q prints as (NULL). The string in owned is handed over to %z, so the
    // test does not free it afterwards. The last directive takes 3 as its width and 9 as its
    // value.
    EXPECT_EQ(Take(FormatAlloc("%d|%u|%x|%c|%d|%r|%s|%s|%q|%z|%5.1f|%g|%n%*d", -1, 4294967295u,
                               static_cast<unsigned short>(0xabcd), 'q', true, RED, name, buffer,
                               nullptr, owned, 2.26f, 0.5, &count, 3, 9)),
              "-1|4294967295|abcd|q|1|2nd|file name|buf|(NULL)|owned|  2.3|0.5|  9");
    // %n stores the characters written so far: the text up to and including the bar after 0.5 is
    // 64 long, and the padded 9 after it is not counted.
    EXPECT_EQ(count, 64);
}

TEST_F(FormattedTest, EvalFormattedEvaluatesTheScriptAtTheCurrentLevel)
{
    ASSERT_EQ(Tcl_Eval(interp, "proc echo {args} {return $args}"), TCL_OK);
    EXPECT_EQ(EvalFormatted(interp, "echo \"%q\"", "lib/util.tcl"), TCL_OK);
    EXPECT_EQ(Result(), "lib/util.tcl");
    EXPECT_EQ(EvalFormatted(interp, "error \"%q\"", "boom"), TCL_ERROR);
    EXPECT_EQ(Result(), "boom");
}

/* A command that evaluates "set where here" through one of the front
 * ends, so a proc can show at which level it ran. */
int SetWhereCmd(ClientData clientData, Tcl_Interp *interp, int, Tcl_Obj *const[])
{
    // The client data serves only as a flag; registration passes the interpreter merely as a handy
    // non-null pointer.
    bool global = clientData != nullptr;
    return global ? GlobalEvalFormatted(interp, "set where %s", "global")
                  : EvalFormatted(interp, "set where %s", "local");
}

TEST_F(FormattedTest, GlobalEvalFormattedEvaluatesAtTheGlobalLevel)
{
    Tcl_CreateObjCommand(interp, "setlocal", SetWhereCmd, nullptr, nullptr);
    Tcl_CreateObjCommand(interp, "setglobal", SetWhereCmd, interp, nullptr);
    ASSERT_EQ(Tcl_Eval(interp, "proc viaLocal {} {setlocal; info exists where}\n"
                               "proc viaGlobal {} {setglobal; info exists where}"),
              TCL_OK);
    // The local case must run first: setglobal creates ::where, after which the expected 0 could
    // no longer appear.
    ASSERT_EQ(Tcl_Eval(interp, "list [viaLocal] [info exists ::where]"), TCL_OK);
    EXPECT_EQ(Result(), "1 0");
    ASSERT_EQ(Tcl_Eval(interp, "list [viaGlobal] $::where"), TCL_OK);
    EXPECT_EQ(Result(), "0 global");
}

TEST_F(FormattedTest, EscapedWordsReadBackAsTheOriginalText)
{
    std::string ascii;
    // Starts at 1 because a zero byte would end the C string that %s and %q read.
    for (int c = 1; c < 128; c++) {
        ascii += static_cast<char>(c);
    }
    for (const std::string &text : {std::string("$a[b]{c}\"\\ ;x"), ascii}) {
        ASSERT_EQ(EvalFormatted(interp, "set x \"%q\"", text), TCL_OK);
        EXPECT_EQ(Result(), text);
    }
    /* A byte above 127 reads back as the character of that code. */
    ASSERT_EQ(EvalFormatted(interp, "scan \"%q\" %%c", "\xc8"), TCL_OK);
    EXPECT_EQ(Result(), "200");
}

TEST_F(FormattedTest, LongScriptsEvaluateWhole)
{
    // The rest of the script adds 24 characters, so even 190 gives 214, past the 200-byte buffer.
    // A cut script would lose the trailing command or report a wrong length.
    for (int length : {190, 199, 200, 201, 5000}) {
        SCOPED_TRACE(length);
        std::string value(length, 'v');
        ASSERT_EQ(GlobalEvalFormatted(interp, "set x %s; string length $x", value), TCL_OK);
        EXPECT_EQ(Result(), std::to_string(length));
    }
}

TEST_F(FormattedTest, TraceShowsTheScriptThenCodeAndResult)
{
    std::string longValue(300, 'w');
    struct Traced {
        std::string script;
        std::string expected;
    };
    const Traced cases[] = {
        {"set x 5", "set x 5\n0 5\n"},
        {"error boom", "error boom\n1 boom\n"},
        {"set x " + longValue, "set x " + longValue + "\n0 " + longValue + "\n"},
    };
    etEvalTrace = 1;
    for (const Traced &c : cases) {
        SCOPED_TRACE(c.script);
        ::testing::internal::CaptureStdout();
        // The script goes in as an argument because a format must be a compile-time constant, and
        // percent signs in a script would otherwise be read as directives.
        EvalFormatted(interp, "%s", c.script);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected);
    }
    ::testing::internal::CaptureStdout();
    GlobalEvalFormatted(interp, "set y 1");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "set y 1\n0 1\n");

    etEvalTrace = 0;
    ::testing::internal::CaptureStdout();
    EvalFormatted(interp, "set y 2");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(FormattedTest, SetResultFormattedReplacesTheResult)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj("old", -1));
    SetResultFormatted(interp, "no such file: \"%s\"", "a b.tcl");
    EXPECT_EQ(Result(), "no such file: \"a b.tcl\"");
    std::string longName(400, 'n');
    SetResultFormatted(interp, "%s!", longName);
    EXPECT_EQ(Result(), longName + "!");
}

TEST_F(FormattedTest, AppendFormattedGrowsTheDynamicString)
{
    Tcl_DString text;
    Tcl_DStringInit(&text);
    Tcl_DStringAppend(&text, "abc", -1);
    // The 3 characters already there, "42-" and 500 more make 506, beyond the string's built-in
    // space. The returned pointer must therefore be the value after any reallocation.
    char *value = AppendFormatted(&text, "%d-%s", 42, std::string(500, 'd'));
    EXPECT_EQ(value, Tcl_DStringValue(&text));
    EXPECT_EQ(std::string(value), "abc42-" + std::string(500, 'd'));
    EXPECT_EQ(Tcl_DStringLength(&text), 506);
    Tcl_DStringFree(&text);
}

TEST_F(FormattedTest, AppendObjFormattedAppendsAndCounts)
{
    Tcl_Obj *obj = Tcl_NewStringObj("start:", -1);
    // Holds the test's own reference, so the object stays alive and unshared while it is appended
    // to; Tcl does not allow a shared object to be modified.
    Tcl_IncrRefCount(obj);
    // The return value counts only what was added: three spaces, "ab", the bar and "z" make 7, not
    // the full length of 13.
    EXPECT_EQ(AppendObjFormatted(obj, "%5s|%c", "ab", 'z'), 7);
    EXPECT_STREQ(Tcl_GetString(obj), "start:   ab|z");
    Tcl_DecrRefCount(obj);
}

} // namespace
