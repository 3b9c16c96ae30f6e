/*
 * LittleEndian.h --
 *
 *	The byte order of host-call registers: the data a register carries
 *	(clipboard text, device records, message payloads, frames of the
 *	simulator back end) is packed lowest byte first.
 */

#ifndef ORLITH_HOST_LITTLEENDIAN_H
#define ORLITH_HOST_LITTLEENDIAN_H

#include <cstddef>
#include <cstdint>

/*
 * LittleEndian_Load --
 *	Reads count bytes (at most four) packed lowest first. Byte is any
 *	one-byte type (char, unsigned char, uint8_t).
 * Results:
 *	The value; the bytes not given are zero.
 */
template <typename Byte> inline uint32_t LittleEndian_Load(const Byte *bytes, size_t count = 4)
{
    static_assert(sizeof(Byte) == 1);
    uint32_t value = 0;
    for (size_t i = 0; i < count && i < 4; i++) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

/*
 * LittleEndian_Store --
 *	Writes the lowest count bytes (at most four) of value, lowest first.
 * Results:
 *	None.
 * Side effects:
 *	Sets bytes[0] .. bytes[count - 1].
 */
template <typename Byte>
inline void LittleEndian_Store(uint32_t value, Byte *bytes, size_t count = 4)
{
    static_assert(sizeof(Byte) == 1);
    for (size_t i = 0; i < count && i < 4; i++) {
        bytes[i] = static_cast<Byte>(value >> (8 * i));
    }
}

#endif
