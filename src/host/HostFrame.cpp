/*
 * HostFrame.cpp --
 *
 *	Encoding and decoding of the simulator's fixed-size frames
 *	(HostFrame.h). The registers are packed with LittleEndian_Store
 *	and read with LittleEndian_Load, so the format depends neither on the
 *	machine's byte order nor on structure padding.
 */

#include "host/HostFrame.h"

#include "host/LittleEndian.h"

/*
 * HostFrame_Encode --
 *	Writes one frame.
 * Results:
 *	The frame's bytes.
 */
HostFrameBytes HostFrame_Encode(HostAccess form, const HostRegisters &regs)
{
    HostFrameBytes bytes{};
    bytes[0] = static_cast<uint8_t>(form);
    LittleEndian_Store(regs.eax, &bytes[4]);
    LittleEndian_Store(regs.ebx, &bytes[8]);
    LittleEndian_Store(regs.ecx, &bytes[12]);
    LittleEndian_Store(regs.edx, &bytes[16]);
    return bytes;
}

/*
 * HostFrame_Decode --
 *	Reads one frame, checking the form and the three zero bytes.
 * Results:
 *	True when the frame is well formed; form and regs then hold its
 *	contents. False otherwise, with form and regs unchanged.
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
    regs.eax = LittleEndian_Load(&bytes[4]);
    regs.ebx = LittleEndian_Load(&bytes[8]);
    regs.ecx = LittleEndian_Load(&bytes[12]);
    regs.edx = LittleEndian_Load(&bytes[16]);
    return true;
}
