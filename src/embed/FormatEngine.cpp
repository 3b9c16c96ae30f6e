/*
 * FormatEngine.cpp --
 *
 *	The printf-style formatter behind every front end of Formatted.h.
 *	The engine walks the format once, hands literal text to the sink as it
 *	is, and builds each converted field in a work buffer of its own before
 *	handing it over with its padding. Widths and precisions are capped so
 *	that the text of any one conversion fits the work buffer; only an
 *	escaped "%q" string that does not fit goes to the heap.
 */

#include "embed/FormatEngine.h"

#include <tcl.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

constexpr int WORK_SIZE = 1000;           /* bytes of the work buffer */
constexpr int MAX_WIDTH = 990;            /* larger widths act as this */
constexpr int MAX_PRECISION = 960;        /* larger precisions act as this */
constexpr int MAX_REAL_PRECISION = 990;   /* a real field's own cap */
constexpr int MAX_FIXED_DIGITS = 969;     /* precision + exponent of the fixed form */
constexpr int NORMALISE_STEPS = 100;      /* more steps mean an infinite value */
constexpr int SIGNIFICANT_DIGITS = 16;    /* digits of a real taken from the value */
constexpr int SPACE_RUN = 120;            /* padding is written in pieces of this */
constexpr size_t MAX_FIELD = INT_MAX / 2; /* a longer string is cut to this */

/* With these caps every field built in the work buffer fits it: an integer
 * takes at most 992 bytes (zero padding to the width of 990, then a
 * two-byte prefix), a real at most 990 (the fixed form keeps precision +
 * exponent within 969, so it stays below 975 bytes, the exponential form
 * below 970, and zero padding stops at the width), a repeated character
 * 960. The writers below drop any byte beyond the buffer all the same. */

constexpr auto SPACES = [] {
    std::array<char, SPACE_RUN> run{};
    run.fill(' ');
    return run;
}();

enum class FieldType {
    Radix,       /* integer in a base */
    Ordinal,     /* integer with "st", "nd", "rd" or "th" */
    Fixed,       /* f */
    Exponent,    /* e E */
    Generic,     /* g G */
    CharArg,     /* c: the character comes from the arguments */
    CharFormat,  /* ': the character follows in the format */
    String,      /* s */
    OwnedString, /* z: freed after use */
    Escaped,     /* q */
    Count,       /* n */
    Percent      /* % */
};

/* One entry of the conversion table. */
struct Conversion {
    char letter;
    FieldType type;
    unsigned base;      /* integer conversions */
    bool isSigned;      /* integer and real conversions that take a sign */
    const char *digits; /* integer conversions */
    const char *prefix; /* alternate-form prefix, or nullptr */
    char expLetter;     /* real conversions */
};

constexpr const char LOWER[] = "0123456789abcdef";
constexpr const char UPPER[] = "0123456789ABCDEF";

constexpr Conversion CONVERSIONS[] = {
    {'d', FieldType::Radix, 10, true, LOWER, nullptr, 0},
    {'i', FieldType::Radix, 10, true, LOWER, nullptr, 0},
    {'u', FieldType::Radix, 10, false, LOWER, nullptr, 0},
    {'o', FieldType::Radix, 8, false, LOWER, "0", 0},
    {'x', FieldType::Radix, 16, false, LOWER, "0x", 0},
    {'X', FieldType::Radix, 16, false, UPPER, "0X", 0},
    {'b', FieldType::Radix, 2, false, LOWER, "0b", 0},
    {'p', FieldType::Radix, 10, false, LOWER, nullptr, 0},
    {'r', FieldType::Ordinal, 10, false, LOWER, nullptr, 0},
    {'f', FieldType::Fixed, 0, true, nullptr, nullptr, 'e'},
    {'e', FieldType::Exponent, 0, true, nullptr, nullptr, 'e'},
    {'E', FieldType::Exponent, 0, true, nullptr, nullptr, 'E'},
    {'g', FieldType::Generic, 0, true, nullptr, nullptr, 'e'},
    {'G', FieldType::Generic, 0, true, nullptr, nullptr, 'E'},
    {'c', FieldType::CharArg, 0, false, nullptr, nullptr, 0},
    {'\'', FieldType::CharFormat, 0, false, nullptr, nullptr, 0},
    {'s', FieldType::String, 0, false, nullptr, nullptr, 0},
    {'z', FieldType::OwnedString, 0, false, nullptr, nullptr, 0},
    {'q', FieldType::Escaped, 0, false, nullptr, nullptr, 0},
    {'n', FieldType::Count, 0, false, nullptr, nullptr, 0},
    {'%', FieldType::Percent, 0, false, nullptr, nullptr, 0},
};

/* How "%q" writes one byte. */
enum class Escape : unsigned char {
    Plain,  /* the byte itself */
    Letter, /* backslash and a letter: \b \t \n \f \r */
    Quoted, /* backslash and the byte: \" \$ \[ \\ \] */
    Octal   /* backslash and three octal digits */
};

constexpr auto ESCAPES = [] {
    std::array<Escape, 256> table{};
    for (int c = 0; c < 256; c++) {
        bool plain = (c >= ' ' && c <= '~') && c != '"' && c != '$' && c != '[' && c != '\\' &&
                     c != ']' && c != '{' && c != '}';
        table[c] = plain ? Escape::Plain : Escape::Octal;
    }
    for (unsigned char c : {'\b', '\t', '\n', '\f', '\r'}) {
        table[c] = Escape::Letter;
    }
    for (unsigned char c : {'"', '$', '[', '\\', ']'}) {
        table[c] = Escape::Quoted;
    }
    return table;
}();

/* One "%" directive once its flags, width and precision are read. */
struct Directive {
    bool leftJustify = false;
    bool plusSign = false;
    bool blankSign = false;
    bool alternate = false;
    bool zeroPad = false;
    bool centre = false;
    int width = 0;
    int precision = -1; /* -1: none given */
};

/* The text of one converted field, ready to be written. */
struct Field {
    const char *text = "";
    int length = 0;
    char *owned = nullptr; /* "%z" string, Tcl_Free'd once written */
    char *heap = nullptr;  /* "%q" escape buffer from Tcl_Alloc */
};

struct Engine {
    Engine(FormatSink sinkProc, void *sinkData, FormatArgSource &argSource)
        : sink(sinkProc), sinkArg(sinkData), args(argSource)
    {
    }
    FormatSink sink;
    void *sinkArg;
    FormatArgSource &args;
    long long count = 0;  /* bytes given to the sink */
    char work[WORK_SIZE]; /* the text of one conversion */
};

/* Builds a field's text from the back of the work buffer (integers). */
class BackWriter {
public:
    explicit BackWriter(char *buffer) : buffer_(buffer) {}
    void Put(char c)
    {
        if (pos_ > 0) {
            buffer_[--pos_] = c;
        }
    }
    int Length() const { return WORK_SIZE - pos_; }
    const char *Text() const { return buffer_ + pos_; }

private:
    char *buffer_;
    int pos_ = WORK_SIZE;
};

/* Builds a field's text from the front of the work buffer (reals). Bytes
 * beyond the buffer are dropped, so no input can write past it. */
class FrontWriter {
public:
    explicit FrontWriter(char *buffer) : buffer_(buffer) {}
    void Put(char c)
    {
        if (length_ < WORK_SIZE - 1) {
            buffer_[length_++] = c;
        }
    }
    char Last() const { return length_ > 0 ? buffer_[length_ - 1] : '\0'; }
    void DropLast() { length_--; }
    bool Contains(char c) const { return std::memchr(buffer_, c, length_) != nullptr; }
    int Length() const { return length_; }
    char *Text() const { return buffer_; }
    void SetLength(int length) { length_ = length; }

private:
    char *buffer_;
    int length_ = 0;
};

/* Hands out the digits of a normalised real one at a time. */
class DigitSource {
public:
    explicit DigitSource(double value) : value_(value) {}
    char Next()
    {
        if (produced_++ >= SIGNIFICANT_DIGITS) {
            return '0';
        }
        int digit = value_ >= 9.0 ? 9 : value_ > 0.0 ? static_cast<int>(value_) : 0;
        value_ = (value_ - digit) * 10.0;
        return static_cast<char>('0' + digit);
    }

private:
    double value_;
    int produced_ = 0;
};

/* Reads the arguments of the C contract. */
class VaListArgSource final : public FormatArgSource {
public:
    explicit VaListArgSource(va_list args) { va_copy(args_, args); }
    ~VaListArgSource() override { va_end(args_); }
    VaListArgSource(const VaListArgSource &) = delete;
    VaListArgSource &operator=(const VaListArgSource &) = delete;
    int32_t NextInt() override { return va_arg(args_, int); }
    double NextDouble() override { return va_arg(args_, double); }
    const char *NextString() override { return va_arg(args_, const char *); }
    char *NextOwnedString() override { return va_arg(args_, char *); }
    int *NextIntPointer() override { return va_arg(args_, int *); }

private:
    va_list args_;
};

} // namespace

/*
 * FormatArgArray::Take --
 *	Steps over the next argument.
 * Results:
 *	The argument when it is of the kind asked for, otherwise nullptr (also
 *	past the end of the array).
 * Side effects:
 *	Moves on to the following argument.
 */
const FormatArg *FormatArgArray::Take(FormatArg::Kind kind)
{
    if (next_ >= args_.size()) {
        return nullptr;
    }
    const FormatArg *arg = &args_[next_++];
    return arg->kind == kind ? arg : nullptr;
}

/*
 * FormatArgArray::Next... --
 *	The next argument, read as the kind the engine needs.
 * Results:
 *	Its value, or 0, 0.0 or nullptr when it is missing or of another kind.
 * Side effects:
 *	Moves on to the following argument.
 */
int32_t FormatArgArray::NextInt()
{
    const FormatArg *arg = Take(FormatArg::Kind::Int);
    return arg != nullptr ? arg->i : 0;
}

double FormatArgArray::NextDouble()
{
    const FormatArg *arg = Take(FormatArg::Kind::Double);
    return arg != nullptr ? arg->d : 0.0;
}

const char *FormatArgArray::NextString()
{
    const FormatArg *arg = Take(FormatArg::Kind::String);
    return arg != nullptr ? arg->s : nullptr;
}

char *FormatArgArray::NextOwnedString()
{
    const FormatArg *arg = Take(FormatArg::Kind::OwnedString);
    return arg != nullptr ? arg->owned : nullptr;
}

int *FormatArgArray::NextIntPointer()
{
    const FormatArg *arg = Take(FormatArg::Kind::IntPointer);
    return arg != nullptr ? arg->count : nullptr;
}

/*
 * Emit --
 *	Hands bytes to the sink; an empty piece is not handed over.
 * Results:
 *	None.
 * Side effects:
 *	Calls the sink and counts the bytes.
 */
static void Emit(Engine &e, const char *text, int count)
{
    if (count > 0) {
        e.sink(e.sinkArg, text, count);
        e.count += count;
    }
}

/*
 * EmitSpaces --
 *	Writes padding in pieces of at most SPACE_RUN bytes.
 * Results:
 *	None.
 * Side effects:
 *	Calls the sink once per piece.
 */
static void EmitSpaces(Engine &e, int count)
{
    while (count > 0) {
        int piece = std::min(count, SPACE_RUN);
        Emit(e, SPACES.data(), piece);
        count -= piece;
    }
}

/*
 * CountSoFar --
 *	Counts the output.
 * Results:
 *	The bytes written so far, as the int that "%n" stores and the engine
 *	returns (INT_MAX if more were written).
 */
static int CountSoFar(const Engine &e)
{
    return static_cast<int>(std::min<long long>(e.count, INT_MAX));
}

/*
 * FindConversion --
 *	Looks a conversion character up.
 * Results:
 *	The conversion table's entry for a conversion character, or nullptr.
 */
static const Conversion *FindConversion(char letter)
{
    for (const Conversion &conversion : CONVERSIONS) {
        if (conversion.letter == letter) {
            return &conversion;
        }
    }
    return nullptr;
}

/*
 * Magnitude --
 *	Takes the size of an integer for a field.
 * Results:
 *	The absolute value of a 32-bit integer, capped at "cap" (which also
 *	keeps INT_MIN from overflowing).
 */
static int Magnitude(int32_t value, int cap)
{
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : value;
    return static_cast<int>(std::min<uint32_t>(magnitude, cap));
}

/*
 * ReadNumber --
 *	Reads decimal digits; digits beyond the cap still are read but no
 *	longer change the value, so a long run cannot overflow.
 * Results:
 *	The number, at most "cap"; 0 when there are no digits.
 * Side effects:
 *	Advances *formatPtr past the digits.
 */
static int ReadNumber(const char **formatPtr, int cap)
{
    const char *p = *formatPtr;
    int value = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (value <= cap) {
            value = value * 10 + (*p - '0');
        }
    }
    *formatPtr = p;
    return std::min(value, cap);
}

/*
 * ReadFlags --
 *	Reads the flags "-", "+", " ", "#", "0" and "=" in any order.
 * Results:
 *	The format after the flags.
 * Side effects:
 *	Sets the flags of *d; centring switches left-justification off.
 */
static const char *ReadFlags(const char *p, Directive *d)
{
    for (;; p++) {
        switch (*p) {
        case '-': d->leftJustify = true; break;
        case '+': d->plusSign = true; break;
        case ' ': d->blankSign = true; break;
        case '#': d->alternate = true; break;
        case '0': d->zeroPad = true; break;
        case '=': d->centre = true; break;
        default:
            if (d->centre) {
                d->leftJustify = false;
            }
            return p;
        }
    }
}

/*
 * ReadDirective --
 *	Reads the flags, width, precision and an "l" of a directive.
 * Results:
 *	The format at the conversion character (or at its end).
 * Side effects:
 *	Fills *d; a "*" width or precision reads an argument.
 */
static const char *ReadDirective(Engine &e, const char *p, Directive *d)
{
    p = ReadFlags(p, d);
    if (*p == '*') {
        int32_t width = e.args.NextInt();
        if (width < 0) {
            d->leftJustify = true;
        }
        d->width = Magnitude(width, MAX_WIDTH);
        p++;
    } else {
        d->width = ReadNumber(&p, MAX_WIDTH);
    }
    if (*p == '.') {
        p++;
        if (*p == '*') {
            d->precision = Magnitude(e.args.NextInt(), MAX_PRECISION);
            p++;
        } else {
            d->precision = ReadNumber(&p, MAX_PRECISION);
        }
    }
    if (*p == 'l') {
        p++;
    }
    return p;
}

/*
 * OrdinalSuffix --
 *	Chooses the English ordinal suffix of "%r".
 * Results:
 *	"st", "nd", "rd" or "th" for a number.
 */
static const char *OrdinalSuffix(uint32_t value)
{
    uint32_t lastTwo = value % 100;
    if (lastTwo >= 11 && lastTwo <= 13) {
        return "th";
    }
    switch (value % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

/*
 * SignOf --
 *	Takes the sign off a real value.
 * Results:
 *	'-', '+', ' ' or 0 (no sign).
 * Side effects:
 *	A negative *value becomes its magnitude.
 */
static char SignOf(double *value, const Directive &d)
{
    if (*value < 0) {
        *value = -*value;
        return '-';
    }
    return d.plusSign ? '+' : d.blankSign ? ' ' : 0;
}

/*
 * IntegerField --
 *	Converts an integer argument (d i u o x X b p r).
 * Results:
 *	The field, its text in the work buffer.
 * Side effects:
 *	Reads one argument.
 */
static Field IntegerField(Engine &e, const Directive &d, const Conversion &c)
{
    uint32_t value = static_cast<uint32_t>(e.args.NextInt());
    bool alternate = d.alternate && !(value == 0 && c.base == 8);
    char sign = 0;
    if (c.isSigned) {
        if (static_cast<int32_t>(value) < 0) {
            sign = '-';
            value = 0u - value;
        } else {
            sign = d.plusSign ? '+' : d.blankSign ? ' ' : 0;
        }
    }
    int precision = d.precision;
    int room = d.width - (sign != 0 ? 1 : 0);
    if (d.zeroPad && precision < room) {
        precision = room;
    }

    BackWriter w(e.work);
    if (c.type == FieldType::Ordinal) {
        const char *suffix = OrdinalSuffix(value);
        w.Put(suffix[1]);
        w.Put(suffix[0]);
    }
    do {
        w.Put(c.digits[value % c.base]);
        value /= c.base;
    } while (value != 0);
    while (w.Length() < precision) {
        w.Put('0');
    }
    if (sign != 0) {
        w.Put(sign);
    }
    if (alternate && c.prefix != nullptr && !(c.base == 8 && w.Text()[0] == '0')) {
        for (int i = static_cast<int>(std::strlen(c.prefix)) - 1; i >= 0; i--) {
            w.Put(c.prefix[i]);
        }
    }
    return Field{w.Text(), w.Length()};
}

/*
 * Normalise --
 *	Brings a positive value to 1 <= value < 10 with a decimal exponent.
 * Results:
 *	false when that took NORMALISE_STEPS steps or more (an infinite
 *	value never gets there).
 * Side effects:
 *	Scales *value and adds to *exponent.
 */
static bool Normalise(double *value, int *exponent)
{
    int steps = 0;
    for (; *value >= 1e8 && steps < NORMALISE_STEPS; steps++) {
        *value *= 1e-8;
        *exponent += 8;
    }
    for (; *value >= 10.0 && steps < NORMALISE_STEPS; steps++) {
        *value *= 0.1;
        *exponent += 1;
    }
    for (; *value < 1e-8 && steps < NORMALISE_STEPS; steps++) {
        *value *= 1e8;
        *exponent -= 8;
    }
    for (; *value < 1.0 && steps < NORMALISE_STEPS; steps++) {
        *value *= 10.0;
        *exponent -= 1;
    }
    return steps < NORMALISE_STEPS;
}

/*
 * StripTrailingZeros --
 *	Removes trailing "0"s and then a trailing "." from a text with a ".".
 * Results:
 *	None.
 * Side effects:
 *	Shortens the text.
 */
static void StripTrailingZeros(FrontWriter &w)
{
    if (!w.Contains('.')) {
        return;
    }
    while (w.Last() == '0') {
        w.DropLast();
    }
    if (w.Last() == '.') {
        w.DropLast();
    }
}

/*
 * PutFixed --
 *	Writes the digits of the fixed-point form.
 * Results:
 *	None.
 * Side effects:
 *	Appends to the text.
 */
static void PutFixed(FrontWriter &w, DigitSource &digits, int exponent, int precision,
                     bool alternate)
{
    if (exponent < 0) {
        w.Put('0');
    } else {
        for (int i = 0; i <= exponent; i++) {
            w.Put(digits.Next());
        }
    }
    if (precision > 0 || alternate) {
        w.Put('.');
    }
    for (int i = exponent + 1; i < 0 && precision > 0; i++, precision--) {
        w.Put('0');
    }
    for (; precision > 0; precision--) {
        w.Put(digits.Next());
    }
}

/*
 * PutExponential --
 *	Writes the exponential form: one digit, the fraction, the exponent.
 * Results:
 *	None.
 * Side effects:
 *	Appends to the text.
 */
static void PutExponential(FrontWriter &w, DigitSource &digits, int exponent, int precision,
                           bool alternate, bool stripZeros, char letter)
{
    w.Put(digits.Next());
    if (precision > 0 || alternate) {
        w.Put('.');
    }
    for (; precision > 0; precision--) {
        w.Put(digits.Next());
    }
    if (stripZeros) {
        StripTrailingZeros(w);
    }
    w.Put(letter);
    w.Put(exponent < 0 ? '-' : '+');
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude >= 100) {
        w.Put(static_cast<char>('0' + magnitude / 100 % 10));
    }
    w.Put(static_cast<char>('0' + magnitude / 10 % 10));
    w.Put(static_cast<char>('0' + magnitude % 10));
}

/*
 * ZeroPadReal --
 *	Inserts zeros after the sign until the text fills the width.
 * Results:
 *	None.
 * Side effects:
 *	Lengthens the text.
 */
static void ZeroPadReal(FrontWriter &w, int width, bool hasSign)
{
    int length = w.Length();
    if (length >= width) {
        return;
    }
    int start = hasSign ? 1 : 0;
    int pad = width - length;
    char *text = w.Text();
    std::memmove(text + start + pad, text + start, length - start);
    std::memset(text + start, '0', pad);
    w.SetLength(width);
}

/*
 * RealField --
 *	Converts a real argument (f e E g G). A NaN, and an infinite value
 *	(which normalisation cannot bring into range), print as "NaN".
 * Results:
 *	The field, its text in the work buffer.
 * Side effects:
 *	Reads one argument.
 */
static Field RealField(Engine &e, const Directive &d, const Conversion &c)
{
    double value = e.args.NextDouble();
    if (std::isnan(value)) {
        return Field{"NaN", 3};
    }
    int precision = d.precision < 0 ? 6 : std::min(d.precision, MAX_REAL_PRECISION);
    char sign = SignOf(&value, d);
    bool generic = c.type == FieldType::Generic;
    if (generic && precision > 0) {
        precision--;
    }
    double rounder = 0.5;
    for (int i = precision; i > 0; i--) {
        rounder *= 0.1;
    }
    if (c.type == FieldType::Fixed) {
        value += rounder;
    }
    int exponent = 0;
    if (value > 0.0 && !Normalise(&value, &exponent)) {
        return Field{"NaN", 3};
    }
    bool exponential = c.type != FieldType::Fixed;
    if (exponential) {
        value += rounder;
        if (value >= 10.0) {
            value *= 0.1;
            exponent++;
        }
    }
    bool stripZeros = generic && !d.alternate;
    if (generic && exponent >= -4 && exponent <= precision) {
        precision -= exponent;
        exponential = false;
    }
    if (!exponential && precision + exponent > MAX_FIXED_DIGITS) {
        exponential = true;
    }

    FrontWriter w(e.work);
    DigitSource digits(value);
    if (sign != 0) {
        w.Put(sign);
    }
    if (exponential) {
        PutExponential(w, digits, exponent, precision, d.alternate, stripZeros, c.expLetter);
    } else {
        PutFixed(w, digits, exponent, precision, d.alternate);
        if (stripZeros) {
            StripTrailingZeros(w);
        }
    }
    if (d.zeroPad && !d.leftJustify) {
        ZeroPadReal(w, d.width, sign != 0);
    }
    return Field{w.Text(), w.Length()};
}

/*
 * CharField --
 *	A character, repeated "precision" times when a precision is given.
 * Results:
 *	The field, its text in the work buffer.
 */
static Field CharField(Engine &e, const Directive &d, char c)
{
    int count = d.precision < 0 ? 1 : d.precision;
    std::memset(e.work, c, count);
    return Field{e.work, count};
}

/*
 * CutLength --
 *	Measures a string argument.
 * Results:
 *	The length of a string, cut to the precision when one is given. No
 *	byte past the cut or the terminating zero is read.
 */
static int CutLength(const char *text, int precision)
{
    size_t limit = precision < 0 ? MAX_FIELD : static_cast<size_t>(precision);
    return static_cast<int>(strnlen(text, limit));
}

/*
 * StringField --
 *	A string argument (s z); a null reference prints as "(null)".
 * Results:
 *	The field; for "%z" it owns the string.
 * Side effects:
 *	Reads one argument.
 */
static Field StringField(Engine &e, const Directive &d, const Conversion &c)
{
    Field field;
    const char *text;
    if (c.type == FieldType::OwnedString) {
        field.owned = e.args.NextOwnedString();
        text = field.owned;
    } else {
        text = e.args.NextString();
    }
    field.text = text != nullptr ? text : "(null)";
    field.length = CutLength(field.text, d.precision);
    return field;
}

/*
 * EscapeSize --
 *	Measures the escape of one byte.
 * Results:
 *	The bytes that "%q" writes for one byte.
 */
static int EscapeSize(unsigned char c)
{
    switch (ESCAPES[c]) {
    case Escape::Plain: return 1;
    case Escape::Letter:
    case Escape::Quoted: return 2;
    case Escape::Octal: break;
    }
    return 4;
}

/*
 * PutEscaped --
 *	Writes the escape of one byte.
 * Results:
 *	The position after it.
 * Side effects:
 *	Fills out[0 .. EscapeSize(c) - 1].
 */
static char *PutEscaped(char *out, unsigned char c)
{
    switch (ESCAPES[c]) {
    case Escape::Plain: *out++ = static_cast<char>(c); break;
    case Escape::Letter:
        *out++ = '\\';
        *out++ = c == '\b' ? 'b' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\f' ? 'f' : 'r';
        break;
    case Escape::Quoted:
        *out++ = '\\';
        *out++ = static_cast<char>(c);
        break;
    case Escape::Octal:
        *out++ = '\\';
        *out++ = static_cast<char>('0' + (c >> 6));
        *out++ = static_cast<char>('0' + ((c >> 3) & 7));
        *out++ = static_cast<char>('0' + (c & 7));
        break;
    }
    return out;
}

/*
 * EscapedField --
 *	A string argument escaped for a double-quoted Tcl word (q); a null
 *	reference prints as "(NULL)". Only as much of the string is escaped as
 *	the precision keeps.
 * Results:
 *	The field, its text in the work buffer or in heap memory it owns.
 * Side effects:
 *	Reads one argument; may take memory from Tcl_Alloc.
 */
static Field EscapedField(Engine &e, const Directive &d)
{
    const char *text = e.args.NextString();
    const unsigned char *source =
        reinterpret_cast<const unsigned char *>(text != nullptr ? text : "(NULL)");
    size_t limit = d.precision < 0 ? MAX_FIELD : static_cast<size_t>(d.precision);
    size_t size = 0;
    const unsigned char *end = source;
    for (; *end != 0 && size < limit; end++) {
        size += EscapeSize(*end);
    }

    Field field;
    char *out = e.work;
    if (size + 1 > WORK_SIZE) {
        field.heap = Tcl_Alloc(static_cast<unsigned>(size + 1));
        out = field.heap;
    }
    char *p = out;
    for (const unsigned char *s = source; s < end; s++) {
        p = PutEscaped(p, *s);
    }
    *p = '\0';
    field.text = out;
    field.length = static_cast<int>(std::min(size, limit));
    return field;
}

/*
 * WriteField --
 *	Writes a field with its padding: spaces in front unless it is
 *	left-justified (half of them when centred), spaces after when it is.
 * Results:
 *	None.
 * Side effects:
 *	Calls the sink; frees the field's "%z" string and escape buffer.
 */
static void WriteField(Engine &e, const Directive &d, const Field &field)
{
    int width = d.width;
    bool leftJustify = d.leftJustify;
    if (!leftJustify) {
        int pad = width - field.length;
        if (pad > 0) {
            if (d.centre) {
                pad /= 2;
                width -= pad;
                leftJustify = true;
            }
            EmitSpaces(e, pad);
        }
    }
    Emit(e, field.text, field.length);
    if (leftJustify) {
        EmitSpaces(e, width - field.length);
    }
    if (field.owned != nullptr) {
        Tcl_Free(field.owned);
    }
    if (field.heap != nullptr) {
        Tcl_Free(field.heap);
    }
}

/*
 * BuildField --
 *	Converts one argument, or takes the character of "%'".
 * Results:
 *	The field.
 * Side effects:
 *	Reads the conversion's argument.
 */
static Field BuildField(Engine &e, const Directive &d, const Conversion &c, char formatChar)
{
    switch (c.type) {
    case FieldType::Radix:
    case FieldType::Ordinal: return IntegerField(e, d, c);
    case FieldType::Fixed:
    case FieldType::Exponent:
    case FieldType::Generic: return RealField(e, d, c);
    case FieldType::CharArg: return CharField(e, d, static_cast<char>(e.args.NextInt() & 0xff));
    case FieldType::CharFormat: return CharField(e, d, formatChar);
    case FieldType::String:
    case FieldType::OwnedString: return StringField(e, d, c);
    case FieldType::Escaped: return EscapedField(e, d);
    case FieldType::Count:
    case FieldType::Percent: break;
    }
    return Field{"%", 1};
}

/*
 * EmitLiteral --
 *	Writes the format text up to the next "%" or the end in one piece.
 * Results:
 *	The format at that "%" or at the end.
 * Side effects:
 *	Calls the sink.
 */
static const char *EmitLiteral(Engine &e, const char *p)
{
    const char *start = p;
    while (*p != '\0' && *p != '%') {
        p++;
    }
    Emit(e, start, static_cast<int>(std::min<ptrdiff_t>(p - start, INT_MAX)));
    return p;
}

/*
 * ConvertOne --
 *	Handles one directive, "p" just past its "%" (and not at the end).
 * Results:
 *	The format after the directive, or nullptr when the format ends
 *	inside it (the "%" is written then).
 * Side effects:
 *	Reads arguments, calls the sink, stores through "%n".
 */
static const char *ConvertOne(Engine &e, const char *p)
{
    Directive d;
    p = ReadDirective(e, p, &d);
    if (*p == '\0') {
        Emit(e, "%", 1);
        return nullptr;
    }
    const Conversion *c = FindConversion(*p);
    if (c == nullptr) {
        const char unknown[2] = {'%', *p};
        Emit(e, unknown, 2);
        return p + 1;
    }
    p++;
    char formatChar = 0;
    if (c->type == FieldType::CharFormat) {
        if (*p == '\0') {
            Emit(e, "%", 1);
            return nullptr;
        }
        formatChar = *p++;
    }
    if (c->type == FieldType::Count) {
        int *countPtr = e.args.NextIntPointer();
        if (countPtr != nullptr) {
            *countPtr = CountSoFar(e);
        }
        return p;
    }
    WriteField(e, d, BuildField(e, d, *c, formatChar));
    return p;
}

/*
 * FormatEngine --
 *	Formats "format" with its arguments into the sink; the va_list form
 *	reads them as the C contract does.
 * Results:
 *	The number of bytes given to the sink, or -1 when the format ends in a
 *	lone "%" (the "%" is written all the same).
 * Side effects:
 *	Calls the sink; frees "%z" strings; stores counts through "%n".
 */
int FormatEngine(FormatSink sink, void *sinkArg, const char *format, FormatArgSource &args)
{
    Engine e(sink, sinkArg, args);
    const char *p = format;
    while (p != nullptr) {
        p = EmitLiteral(e, p);
        if (*p == '\0') {
            break;
        }
        if (*++p == '\0') {
            Emit(e, "%", 1);
            return -1;
        }
        p = ConvertOne(e, p);
    }
    return CountSoFar(e);
}

int FormatEngine(FormatSink sink, void *sinkArg, const char *format, va_list args)
{
    VaListArgSource source(args);
    return FormatEngine(sink, sinkArg, format, source);
}
