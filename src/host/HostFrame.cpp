/*
 * HostFrame.cpp --
 *
 *	Encoding and decoding of the simulator's fixed-size frames
 *	(HostFrame.h). Bytes are placed one by one so the format does not
 *	depend on the machine's byte order or on structure padding.
 */

#include "host/HostFrame.h"

namespace {

void PutWord(uint8_t *at, uint32_t value)
{
    for (int i = 0; i < 4; i++) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t GetWord(const uint8_t *at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; i++) {
        value |= static_cast<uint32_t>(at[i]) << (8 * i);
    }
    return value;
}

} // namespace

/*
 * HostFrame_Encode --
 *	Writes one frame.
 * Results:
 *	The frame's bytes.
 * Side effects:
 *	None.
 */
HostFrameBytes HostFrame_Encode(HostAccess form, const HostRegisters &regs)
{
    HostFrameBytes bytes{};
    bytes[0] = static_cast<uint8_t>(form);
    PutWord(&bytes[4], regs.eax);
    PutWord(&bytes[8], regs.ebx);
    PutWord(&bytes[12], regs.ecx);
    PutWord(&bytes[16], regs.edx);
    return bytes;
}

/*
 * HostFrame_Decode --
 *	Reads one frame, checking the form and the three zero bytes.
 * Results:
 *	True when the frame is well formed; form and regs then hold its
 *	contents. False otherwise, with form and regs unchanged.
 * Side effects:
 *	None.
 */
bool HostFrame_Decode(std::span<const uint8_t, HOSTFRAME_SIZE> bytes, HostAccess &form,
                      HostRegisters &regs)
{
    uint8_t kind = bytes[0];
    if (kind < static_cast<uint8_t>(HostAccess::Write) ||
        kind > static_cast<uint8_t>(HostAccess::Block)) {
        return false;
    }
    if (bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) {
        return false;
    }
    form = static_cast<HostAccess>(kind);
    regs.eax = GetWord(&bytes[4]);
    regs.ebx = GetWord(&bytes[8]);
    regs.ecx = GetWord(&bytes[12]);
    regs.edx = GetWord(&bytes[16]);
    return true;
}
