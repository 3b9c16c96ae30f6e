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

/* Splits one line into words. */
bool ControlWords_Split(std::string_view line, std::vector<std::string> &words, std::string &error);

/* Writes a word so that ControlWords_Split reads it back unchanged. */
std::string ControlWords_Quote(std::string_view word);

/* Quotes each word and joins them with single blanks. */
std::string ControlWords_Join(std::span<const std::string> words);

/* Writes bytes as lower-case hexadecimal, two digits per byte. */
std::string ControlWords_HexEncode(std::string_view bytes);

/* Reads hexadecimal digits (either case), two per byte. */
bool ControlWords_HexDecode(std::string_view hex, std::string &bytes);

/* Reads a whole word as an integer with automatic base (decimal, "0x"
 * hexadecimal, leading-"0" octal, optional sign) within [min, max]. */
bool ControlWords_Number(std::string_view word, int64_t min, int64_t max, int64_t &value);

#endif
