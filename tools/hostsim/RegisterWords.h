/*
 * RegisterWords.h --
 *
 *	Register contents as the simulated host's handlers (HostModel,
 *	HostChannels) give and show them: four bytes of a text taken as one
 *	register, and a register's value as log lines write it.
 */

#ifndef ORLITH_HOSTSIM_REGISTERWORDS_H
#define ORLITH_HOSTSIM_REGISTERWORDS_H

#include "host/LittleEndian.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

/*
 * TextPiece --
 *	Reads bytes [offset, offset + 4) of text as one register, first byte
 *	lowest.
 * Results:
 *	The value; zero for the bytes past the end.
 */
inline uint32_t TextPiece(std::string_view text, size_t offset)
{
    if (offset >= text.size()) {
        return 0;
    }
    return LittleEndian_Load(text.data() + offset, text.size() - offset);
}

/*
 * Hex32 --
 *	Writes a register value for log lines.
 * Results:
 *	"0x" and eight upper-case hexadecimal digits.
 */
inline std::string Hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

#endif
