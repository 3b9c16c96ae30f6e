/*
 * ControlWords.cpp --
 *
 *	Words, quoting, hexadecimal and numbers of the control protocol
 *	(ControlWords.h).
 */

#include "ControlWords.h"

#include <cerrno>
#include <cstdlib>

namespace {

/*
 * IsBlank --
 *	Tells the characters that separate words; a line feed never reaches
 *	the splitter.
 * Results:
 *	True for a blank or a tab.
 */
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

/*
 * HexDigit --
 *	Reads one hexadecimal digit, in either case.
 * Results:
 *	Its value, or -1 for any other character.
 */
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/*
 * ReadQuoted --
 *	Reads a double-quoted word starting at line[pos] (the opening quote).
 * Results:
 *	True with the word and pos just past the closing quote; false with
 *	error set.
 */
bool ReadQuoted(std::string_view line, size_t &pos, std::string &word, std::string &error)
{
    pos++;
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            word += c;
            continue;
        }
        if (pos >= line.size()) {
            break;
        }
        char e = line[pos++];
        switch (e) {
        case '"':
        case '\\': word += e; break;
        case 'n': word += '\n'; break;
        case 'r': word += '\r'; break;
        case 't': word += '\t'; break;
        case 'x': {
            int hi = pos < line.size() ? HexDigit(line[pos]) : -1;
            int lo = pos + 1 < line.size() ? HexDigit(line[pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                error = "bad \\x escape in quoted word";
                return false;
            }
            word += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default: error = std::string("unknown escape \\") + e + " in quoted word"; return false;
        }
    }
    error = "unterminated quoted word";
    return false;
}

} // namespace

/*
 * ControlWords_Split --
 *	Splits one line into words.
 * Results:
 *	True with the words; false with error set for an unterminated quote,
 *	a bad escape or text glued to a closing quote.
 */
bool ControlWords_Split(std::string_view line, std::vector<std::string> &words, std::string &error)
{
    words.clear();
    size_t pos = 0;
    for (;;) {
        while (pos < line.size() && IsBlank(line[pos])) {
            pos++;
        }
        if (pos >= line.size()) {
            return true;
        }
        std::string word;
        if (line[pos] == '"') {
            if (!ReadQuoted(line, pos, word, error)) {
                return false;
            }
            if (pos < line.size() && !IsBlank(line[pos])) {
                error = "text after a closing quote";
                return false;
            }
        } else {
            while (pos < line.size() && !IsBlank(line[pos])) {
                word += line[pos++];
            }
        }
        words.push_back(std::move(word));
    }
}

/*
 * ControlWords_Quote --
 *	Writes a word so that ControlWords_Split reads it back unchanged.
 * Results:
 *	The word itself when it is plain (not empty, no blank, quote,
 *	backslash or control byte); else the word in double quotes with
 *	escapes.
 */
std::string ControlWords_Quote(std::string_view word)
{
    bool plain = !word.empty();
    for (unsigned char c : word) {
        if (c <= ' ' || c == '"' || c == '\\' || c == 0x7F) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return std::string(word);
    }
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : word) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < ' ' || c == 0x7F) {
                out += "\\x";
                out += digits[c >> 4];
                out += digits[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

/*
 * ControlWords_Join --
 *	Quotes each word and joins them with single blanks.
 * Results:
 *	One line, without a line feed.
 */
std::string ControlWords_Join(std::span<const std::string> words)
{
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        line += ControlWords_Quote(word);
    }
    return line;
}

/*
 * ControlWords_HexEncode --
 *	Writes bytes as lower-case hexadecimal, two digits per byte.
 * Results:
 *	The digits; empty for no bytes.
 */
std::string ControlWords_HexEncode(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

/*
 * ControlWords_HexDecode --
 *	Reads hexadecimal digits (either case), two per byte.
 * Results:
 *	True with the bytes; false, bytes unchanged, for an odd count or a
 *	non-hex character.
 */
bool ControlWords_HexDecode(std::string_view hex, std::string &bytes)
{
    if (hex.size() % 2 != 0) {
        return false;
    }
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexDigit(hex[i]);
        int lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out += static_cast<char>(hi * 16 + lo);
    }
    bytes = std::move(out);
    return true;
}

/*
 * ControlWords_Number --
 *	Reads a whole word as an integer with automatic base (decimal, "0x"
 *	hexadecimal, leading-"0" octal, optional sign) within [min, max].
 * Results:
 *	True with the value; false when the word is not entirely a number or
 *	is out of range.
 * Side effects:
 *	Sets errno (through strtoll).
 */
bool ControlWords_Number(std::string_view word, int64_t min, int64_t max, int64_t &value)
{
    /* strtoll alone would skip blanks and accept trailing text; the word
     * must be a number and nothing else. */
    if (word.empty() || IsBlank(word[0])) {
        return false;
    }
    std::string text(word);
    errno = 0;
    char *end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        return false;
    }
    if (parsed < min || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}
