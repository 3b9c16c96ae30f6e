/*
 * ControlWords.h --
 *
 *	The text layer of the simulator's control protocol: one command per
 *	line, split into words; hexadecimal for data that may hold any byte;
 *	strict numbers.
 *
 *	A word is a run of non-blank characters, or a double-quoted string in
 *	which \" \\ \n \r \t and \xHH stand for themselves, so any byte, a
 *	blank or a line feed included, can travel inside one line. The same
 *	quoting is used where a reply lists names (device list).
 */

#ifndef ORLITH_HOSTSIM_CONTROLWORDS_H
#define ORLITH_HOSTSIM_CONTROLWORDS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/*
 * ControlWords_Split --
 *	Splits one line into words.
 * Results:
 *	True with the words; false with error set for an unterminated quote,
 *	a bad escape or text glued to a closing quote.
 */
bool ControlWords_Split(std::string_view line, std::vector<std::string> &words, std::string &error);

/*
 * ControlWords_Quote --
 *	Writes a word so that ControlWords_Split reads it back unchanged.
 * Results:
 *	The word itself when it is plain (not empty, no blank, quote,
 *	backslash or control byte); else the word in double quotes with
 *	escapes.
 */
std::string ControlWords_Quote(std::string_view word);

/*
 * ControlWords_Join --
 *	Quotes each word and joins them with single blanks.
 * Results:
 *	One line, without a line feed.
 */
std::string ControlWords_Join(std::span<const std::string> words);

/*
 * ControlWords_HexEncode --
 *	Writes bytes as lower-case hexadecimal, two digits per byte.
 * Results:
 *	The digits; empty for no bytes.
 */
std::string ControlWords_HexEncode(std::string_view bytes);

/*
 * ControlWords_HexDecode --
 *	Reads hexadecimal digits (either case), two per byte.
 * Results:
 *	True with the bytes; false for an odd count or a non-hex character.
 */
bool ControlWords_HexDecode(std::string_view hex, std::string &bytes);

/*
 * ControlWords_Number --
 *	Reads a whole word as an integer with automatic base (decimal, "0x"
 *	hexadecimal, leading-"0" octal, optional sign) within [min, max].
 * Results:
 *	True with the value; false when the word is not entirely a number or
 *	is out of range.
 */
bool ControlWords_Number(std::string_view word, int64_t min, int64_t max, int64_t &value);

#endif
