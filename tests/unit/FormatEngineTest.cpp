/*
 * FormatEngineTest.cpp --
 *
 *	The formatter itself, driven through FormatArgArray (and once through
 *	a va_list) into a sink that records what it is handed.
 */

#include "embed/FormatEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tcl.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

/* What the engine handed to the sink: the whole text and each piece. */
struct Captured {
    std::string text;
    // One entry for each call of the sink, so tests can check how the output is divided and not
    // just its text.
    std::vector<std::string> pieces;
    // The engine's return value, kept apart from the text so that the two can be compared.
    int count = 0;
};

void CaptureSink(void *sinkArg, const char *text, int count)
{
    Captured *captured = static_cast<Captured *>(sinkArg);
    // The piece is taken by its count and not up to a zero byte.
    captured->text.append(text, count);
    captured->pieces.emplace_back(text, count);
}

Captured Format(const char *format, const std::vector<FormatArg> &args = {})
{
    Captured captured;
    FormatArgArray source(args);
    captured.count = FormatEngine(CaptureSink, &captured, format, source);
    return captured;
}

// Has the same result as Format but takes real variable arguments, so nothing checks their types:
// each has to match what its conversion reads from the va_list.
Captured FormatVa(const char *format, ...)
{
    Captured captured;
    va_list args;
    va_start(args, format);
    captured.count = FormatEngine(CaptureSink, &captured, format, args);
    va_end(args);
    return captured;
}

FormatArg I(int32_t value)
{
    return FormatArg::FromInt(value);
}
FormatArg D(double value)
{
    return FormatArg::FromDouble(value);
}
FormatArg S(const char *value)
{
    return FormatArg::FromString(value);
}

class FormatEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Tcl_FindExecutable sets up the Tcl library before the tests use Tcl_Alloc. The table
        // suites inherit this function and call it again, but the static variable lets the call
        // happen only once.
        static const bool initialised = (Tcl_FindExecutable(nullptr), true);
        (void)initialised;
    }
};

/* --- one table: format and arguments to text ------------------------------ */

struct Case {
    const char *format;
    std::vector<FormatArg> args;
    std::string expected;
};

// GoogleTest finds this function by the type of its argument and uses it to show a parameter; the
// format then names the row in place of a dump of bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << '"' << c.format << '"';
}

class FormatTable : public FormatEngineTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FormatTable, FormatsTheExpectedText)
{
    const Case &c = GetParam();
    Captured captured = Format(c.format, c.args);
    EXPECT_EQ(captured.text, c.expected);
    // Holds for every row of the tables, also for a conversion cut short after a flag or width:
    // "abc%5" gives "abc%" and 4. Only a bare percent sign at the very end answers -1.
    EXPECT_EQ(captured.count, static_cast<int>(captured.text.size()));
}

// An unknown conversion comes out as the percent sign and its letter, without flags, width or
// size: "%5.2y" gives "%y". "%5%" is a real conversion and is padded to four spaces and the sign.
INSTANTIATE_TEST_SUITE_P(Literal, FormatTable,
                         ::testing::Values(Case{"", {}, ""}, Case{"plain text", {}, "plain text"},
                                           Case{"100%%", {}, "100%"}, Case{"%5%|", {}, "    %|"},
                                           Case{"%y and %5.2y", {}, "%y and %y"},
                                           Case{"a%ly", {}, "a%y"}, Case{"abc%5", {}, "abc%"},
                                           Case{"abc%-#", {}, "abc%"}, Case{"abc%.", {}, "abc%"},
                                           Case{"abc%l", {}, "abc%"}, Case{"abc%'", {}, "abc%"}));

// With the 0 flag the sign counts towards the width but the "0x" prefix does not: "%05d" of -42
// gives "-0042", five characters, while "%#08x" of 255 gives eight digits after the prefix, ten in
// all. A negative "*" width means left alignment, and a negative "*" precision counts as its
// absolute value, so -3 gives "007". "%p" prints unsigned decimal.
INSTANTIATE_TEST_SUITE_P(
    Integer, FormatTable,
    ::testing::Values(Case{"%d", {I(42)}, "42"}, Case{"%i|%ld", {I(-7), I(7)}, "-7|7"},
                      Case{"%5d", {I(42)}, "   42"}, Case{"%-5d|", {I(42)}, "42   |"},
                      Case{"%05d", {I(-42)}, "-0042"}, Case{"%05d", {I(42)}, "00042"},
                      Case{"%+05d", {I(42)}, "+0042"}, Case{"%+d|%+d", {I(5), I(-5)}, "+5|-5"},
                      Case{"% d", {I(5)}, " 5"},
                      Case{"%.3d|%+.3d|%6.3d", {I(5), I(5), I(-5)}, "005|+005|  -005"},
                      Case{"%d", {I(INT_MIN)}, "-2147483648"},
                      Case{"%u|%+u", {I(-1), I(5)}, "4294967295|5"},
                      Case{"%x|%X|%#x|%#X", {I(255), I(255), I(255), I(255)}, "ff|FF|0xff|0XFF"},
                      Case{"%#x", {I(0)}, "0x0"}, Case{"%#08x", {I(255)}, "0x000000ff"},
                      Case{"%x", {I(-1)}, "ffffffff"},
                      Case{"%o|%#o|%#o|%#.3o", {I(8), I(8), I(0), I(8)}, "10|010|0|010"},
                      Case{"%b|%#b|%b", {I(5), I(5), I(0)}, "101|0b101|0"},
                      Case{"%p|%p", {I(1234), I(-1)}, "1234|4294967295"},
                      Case{"%*d|", {I(4), I(7)}, "   7|"}, Case{"%*d|", {I(-4), I(7)}, "7   |"},
                      Case{"%.*d|%.*d", {I(3), I(7), I(-3), I(7)}, "007|007"}));

// The last digit picks the suffix unless the last two digits are 11, 12 or 13: 111 gives "111th",
// but 101 gives "101st". Precision and zero fill include the two letters, so "%.5r" of 1 is three
// digits and "st".
INSTANTIATE_TEST_SUITE_P(
    Ordinal, FormatTable,
    ::testing::Values(
        Case{"%r %r %r %r %r", {I(1), I(2), I(3), I(4), I(0)}, "1st 2nd 3rd 4th 0th"},
        Case{"%r %r %r %r %r", {I(11), I(12), I(13), I(21), I(22)}, "11th 12th 13th 21st 22nd"},
        Case{"%r %r %r %r", {I(111), I(112), I(101), I(1003)}, "111th 112th 101st 1003rd"},
        Case{"%.5r|%05r|%6r", {I(1), I(2), I(3)}, "001st|002nd|   3rd"}));

// An odd space goes to the right: "ab" in 7 leaves five, two before and three after. Centring wins
// over a "-" flag in either order, but a negative "*" width turns it into left alignment.
INSTANTIATE_TEST_SUITE_P(
    Centre, FormatTable,
    ::testing::Values(Case{"%=6s|", {S("ab")}, "  ab  |"}, Case{"%=7s|", {S("ab")}, "  ab   |"},
                      Case{"%-=6s|%=-6s|", {S("ab"), S("ab")}, "  ab  |  ab  |"},
                      Case{"%=*s|", {I(-6), S("ab")}, "ab    |"}, Case{"%=1s|", {S("ab")}, "ab|"},
                      Case{"%=5d|", {I(7)}, "  7  |"}));

// Only the low byte of the argument counts, so 0x142 prints as 0x42, "B". The precision is a
// repeat count, and 0 writes nothing. After a quote the next character of the format is itself the
// text and no argument is used, so in "%'%d" the second percent sign starts no conversion.
INSTANTIATE_TEST_SUITE_P(
    Character, FormatTable,
    ::testing::Values(Case{"%c%c", {I('A'), I(0x142)}, "AB"},
                      Case{"%.3c|%.0c|%3c", {I('x'), I('y'), I('z')}, "xxx||  z"},
                      Case{"%'-|%.4'-|%3'*|%'%", {}, "-|----|  *|%"}, Case{"%'%d", {}, "%d"}));

// "%q" escapes first, and precision and width then apply to the escaped text: "%.3q" of "$ab"
// keeps the backslash, the dollar sign and the "a", and "%.1q" of a brace keeps just the
// backslash. Braces become octal codes and not a backslash and brace. A null string prints as a
// word that differs between "%s" and "%q" and that precision cuts like any other text.
INSTANTIATE_TEST_SUITE_P(
    String, FormatTable,
    ::testing::Values(
        Case{"%s|%5s|%-5s|", {S("ab"), S("ab"), S("ab")}, "ab|   ab|ab   |"},
        Case{"%.3s|%.10s|%.0s|", {S("abcdef"), S("abc"), S("abc")}, "abc|abc||"},
        Case{"%s|%.2s|%q|%z",
             {S(nullptr), S(nullptr), S(nullptr), FormatArg::FromOwnedString(nullptr)},
             "(null)|(n|(NULL)|(null)"},
        Case{"%q", {S("$a[b]{c}")}, R"(\$a\[b\]\173c\175)"},
        Case{"%q|%q|%q", {S("\""), S("\\"), S("\n\t")}, R"(\"|\\|\n\t)"},
        Case{"%q", {S("\b\f\r\v\x01\x1f\x7f\xc8\xff")}, R"(\b\f\r\013\001\037\177\310\377)"},
        Case{"%q", {S(" !#%&'()*+,-./09:;<=>?@AZ^_`az|~")}, " !#%&'()*+,-./09:;<=>?@AZ^_`az|~"},
        Case{"%.3q|%.1q|%6q|", {S("$ab"), S("{"), S("[")}, R"(\$a|\|    \[|)"}));

// Halves round up, so "%.0f" of 2.5 gives 3, where the usual printf rounds to the even 2. Rounding
// may carry into the exponent: 9.999 with two decimals becomes 1.00e+01. Infinities print as "NaN"
// just as real NaNs do, without a sign, and are padded with spaces even under the 0 flag.
INSTANTIATE_TEST_SUITE_P(
    Real, FormatTable,
    ::testing::Values(
        Case{"%f|%f|%+f", {D(1.5), D(-1.5), D(1.0)}, "1.500000|-1.500000|+1.000000"},
        Case{"%.2f|%.0f|%#.0f|%.1f", {D(3.14159), D(2.5), D(2.0), D(0.05)}, "3.14|3|2.|0.1"},
        Case{"%f|%.3f|%f", {D(0.05), D(0.0004), D(0.0)}, "0.050000|0.000|0.000000"},
        Case{"%e|%E|%e", {D(1234.5), D(1234.5), D(0.0)}, "1.234500e+03|1.234500E+03|0.000000e+00"},
        Case{"%.2e|%e|%e", {D(9.999), D(1e100), D(1e-100)}, "1.00e+01|1.000000e+100|1.000000e-100"},
        Case{"%g|%g|%g", {D(1000000), D(0.0001), D(0.00001)}, "1e+06|0.0001|1e-05"},
        Case{"%g|%g|%g|%g", {D(100), D(123456), D(1234567), D(0)}, "100|123456|1.23457e+06|0"},
        Case{"%G|%#g|%.3g|%g",
             {D(1e-10), D(1.0), D(0.00012345), D(-2.5)},
             "1E-10|1.00000|0.000123|-2.5"},
        Case{"%010.2f|%010.3f|%-010.2f|",
             {D(-3.5), D(3.14159), D(1.5)},
             "-000003.50|000003.142|1.50      |"},
        Case{"%012.3e|%+09.1f", {D(-1234.0), D(2.26)}, "-001.234e+03|+000002.3"},
        Case{"%.0f|%.0e", {D(1e20), D(5e-324)}, "100000000000000000000|5e-324"},
        Case{"%f|%f|%8f|%08f",
             {D(HUGE_VAL), D(-HUGE_VAL), D(HUGE_VAL), D(HUGE_VAL)},
             "NaN|NaN|     NaN|     NaN"},
        Case{"%f|%+e|%g", {D(std::nan("")), D(std::nan("")), D(-std::nan(""))}, "NaN|NaN|NaN"}));

/* --- focused behaviour ----------------------------------------------------- */

TEST_F(FormatEngineTest, HandsEachRunPaddingPieceAndFieldToTheSinkSeparately)
{
    // The padding reaches the sink apart from the field it belongs to, so a sink must not take one
    // call for one conversion.
    Captured captured = Format("ab%5sc%%", {S("x")});
    EXPECT_THAT(captured.pieces, ElementsAre("ab", "    ", "x", "c", "%"));
}

TEST_F(FormatEngineTest, WritesPaddingInPiecesOfAtMost120Bytes)
{
    // 300 spaces arrive as 120 + 120 + 60, and the empty string itself causes no call.
    Captured captured = Format("%300s|", {S("")});
    EXPECT_THAT(captured.pieces, ElementsAre(std::string(120, ' '), std::string(120, ' '),
                                             std::string(60, ' '), "|"));
}

TEST_F(FormatEngineTest, LonePercentAtTheEndIsWrittenAndReportedAsAnError)
{
    // The last format writes a number first: its "1" has already reached the sink when the error
    // is found.
    for (const char *format : {"%", "abc%", "%d%"}) {
        SCOPED_TRACE(format);
        Captured captured = Format(format, {I(1)});
        // -1 takes the place of the count, so the caller cannot learn from it how much was
        // written.
        EXPECT_EQ(captured.count, -1);
        EXPECT_EQ(captured.text.back(), '%');
    }
    EXPECT_EQ(Format("abc%").text, "abc%");
}

TEST_F(FormatEngineTest, CapsWidthAt990AndPrecisionAt960)
{
    struct Bound {
        const char *format;
        std::vector<FormatArg> args;
        // Expected length of the whole output, sign, point and exponent included.
        size_t length;
    };
    // The caps hold for numbers too large for an int and for INT_MIN, which has no positive
    // counterpart. The precision is capped at 960, not the text: "%.5000f" of 1.0 is 1 + 1 + 960 =
    // 962, and "%.5000e" of -1.0 adds a sign and "e+00" to make 967. For 1e300, 301 digits stand
    // before the point, so fewer than 960 decimals are left in the 967.
    const Bound bounds[] = {
        {"%5000d", {I(1)}, 990},
        {"%99999999999999999999d", {I(1)}, 990},
        {"%*d", {I(INT_MIN), I(1)}, 990},
        {"%5000s", {S("x")}, 990},
        {"%05000d", {I(-1)}, 990},
        {"%.5000d", {I(1)}, 960},
        {"%.*d", {I(INT_MIN), I(1)}, 960},
        {"%.5000c", {I('c')}, 960},
        {"%.5000f", {D(1.0)}, 962},
        {"%.5000e", {D(-1.0)}, 967},
        {"%.5000f", {D(1e300)}, 967},
        {"%05000.5000f", {D(-DBL_MAX)}, 990},
        {"%#05000.5000g", {D(DBL_MIN)}, 990},
    };
    for (const Bound &bound : bounds) {
        SCOPED_TRACE(bound.format);
        Captured captured = Format(bound.format, bound.args);
        EXPECT_EQ(captured.text.size(), bound.length);
        EXPECT_EQ(captured.count, static_cast<int>(bound.length));
    }
    std::string zeros = Format("%.5000f", {D(1.0)}).text;
    EXPECT_EQ(zeros.substr(0, 4), "1.00");
    // The search starts at index 2, just after "1.", so every decimal has to be a zero.
    EXPECT_EQ(zeros.find_first_not_of('0', 2), std::string::npos);
}

TEST_F(FormatEngineTest, CountStoresTheBytesWrittenSoFarAndWritesNothing)
{
    int first = -1;
    int second = -1;
    // "abc" makes 3; "de" and the five columns of "%5d" bring it to 10. The width in "%6n" adds
    // nothing to the output.
    Captured captured = Format("abc%nde%5d%6n|", {FormatArg::FromIntPointer(&first), I(1),
                                                  FormatArg::FromIntPointer(&second)});
    EXPECT_EQ(captured.text, "abcde    1|");
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 10);
    // A null pointer is passed over and the output goes on.
    EXPECT_EQ(Format("ab%nc", {FormatArg::FromIntPointer(nullptr)}).text, "abc");
}

TEST_F(FormatEngineTest, MissingOrMismatchedArgumentsReadAsZeroOrNull)
{
    EXPECT_EQ(Format("%d %s %f %q %x|").text, "0 (null) 0.000000 (NULL) 0|");
    /* An argument of the wrong kind is used up all the same. */
    EXPECT_EQ(Format("%s|%d|%f|%d", {I(5), S("x"), I(3), I(7)}).text, "(null)|0|0.000000|7");
}

TEST_F(FormatEngineTest, ReadsTheSameConversionsFromAVaList)
{
    int count = -1;
    // "%z" frees its string through Tcl, so the memory has to come from Tcl_Alloc; four bytes hold
    // "own" and its zero.
    char *owned = Tcl_Alloc(4);
    std::strcpy(owned, "own");
    Captured captured =
        FormatVa("%d|%*s|%.2f|%q|%c|%z|%n%u", -3, 4, "ab", 2.5, "$x", 'c', owned, &count, 7u);
    EXPECT_EQ(captured.text, "-3|  ab|2.50|\\$x|c|own|7");
    // The pieces up to "%n", each with its bar, are 3 + 5 + 5 + 4 + 2 + 4 = 23 bytes; the final
    // "7" makes the 24 returned.
    EXPECT_EQ(count, 23);
    EXPECT_EQ(captured.count, 24);
    EXPECT_EQ(FormatVa("50%").count, -1);
}

/* Tcl's allocators hand a block just freed straight back for the next
 * request of the same size, which shows that "%z" did free it. */
TEST_F(FormatEngineTest, OwnedStringIsFreedAfterUse)
{
    // The string has to be freed in full also when precision prints only part of it or padding
    // follows it. "[ow" is the part that all three outputs share.
    for (const char *format : {"[%z]", "[%.2z]", "[%-8z]"}) {
        SCOPED_TRACE(format);
        char *owned = Tcl_Alloc(48);
        std::strcpy(owned, "owned");
        Captured captured = Format(format, {FormatArg::FromOwnedString(owned)});
        EXPECT_THAT(captured.text, ::testing::StartsWith("[ow"));
        // Has to ask for the same size as the first block, with no other Tcl allocation of that
        // size in between; otherwise the addresses would prove nothing.
        char *next = Tcl_Alloc(48);
        EXPECT_EQ(next, owned);
        Tcl_Free(next);
    }
}

TEST_F(FormatEngineTest, EscapesLongStringsThroughTheHeap)
{
    /* The escaped text fits the 1000-byte work buffer with its zero up to
     * 999 bytes; from 1000 bytes on it is built in memory from Tcl_Alloc. */
    struct Size {
        int plain;
        int braces;
    };
    // Each closing brace grows to the four characters of its octal code, so the escaped lengths
    // are 3 + 996 = 999, 4 + 996 = 1000, 1200 and 20010: one on each side of the limit and two
    // well past it.
    for (Size size : {Size{3, 249}, Size{4, 249}, Size{0, 300}, Size{10, 5000}}) {
        SCOPED_TRACE(size.plain + 4 * size.braces);
        std::string source = std::string(size.plain, 'a') + std::string(size.braces, '}');
        std::string expected(size.plain, 'a');
        for (int i = 0; i < size.braces; i++) {
            expected += "\\175";
        }
        Captured captured = Format("%q|", {S(source.c_str())});
        EXPECT_EQ(captured.text, expected + "|");
        EXPECT_EQ(captured.count, static_cast<int>(expected.size()) + 1);
    }
    std::string braces(400, '{');
    // The precision also holds for a text built on the heap: of 1600 escaped characters six are
    // written, which cuts the second escape in the middle.
    EXPECT_EQ(Format("%.6q|", {S(braces.c_str())}).text, "\\173\\1|");
}

/* Every byte against the escape classes of "%q". */
TEST_F(FormatEngineTest, EscapesEveryByteByItsClass)
{
    const std::string plain = " !#%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                              "^_`abcdefghijklmnopqrstuvwxyz|~";
    const std::string controls = "\b\t\n\f\r";
    const std::string quoted = "\"$[\\]";
    // Starts at 1 because a zero byte would end the source string.
    for (int byte = 1; byte < 256; byte++) {
        SCOPED_TRACE(byte);
        const char c = static_cast<char>(byte);
        const char source[2] = {c, '\0'};
        std::string expected;
        if (plain.find(c) != std::string::npos) {
            expected = source;
        } else if (size_t letter = controls.find(c); letter != std::string::npos) {
            // The two strings run in parallel: the position of the byte in controls picks its
            // letter, so a tab at index 1 gives "t".
            expected = {'\\', "btnfr"[letter]};
        } else if (quoted.find(c) != std::string::npos) {
            expected = {'\\', c};
        } else {
            char octal[5];
            // Works from the int and not from c, which may be negative above 127: 200 has to give
            // 310 in octal. Five bytes hold the backslash, three digits and the zero.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            expected = octal;
        }
        EXPECT_EQ(Format("%q", {S(source)}).text, expected);
    }
}

} // namespace
