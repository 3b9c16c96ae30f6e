/*
 * HostFrame.h --
 *
 *	The wire format of the simulator back end. Every host call travels as
 *	one request frame from the guest and comes back as one answer frame of
 *	the same shape, over a Unix stream socket:
 *
 *	    offset  size  field
 *	    0       1     access form (1 write, 2 read, 3 register block);
 *	                  an answer repeats the form of its request
 *	    1       3     zero
 *	    4       4     EAX
 *	    8       4     EBX
 *	    12      4     ECX
 *	    16      4     EDX
 *
 *	All numbers are little-endian, whatever the machine. A request carries
 *	the registers as the port would see them (magic and port loaded), an
 *	answer the registers as the host leaves them.
 */

#ifndef ORLITH_HOST_HOSTFRAME_H
#define ORLITH_HOST_HOSTFRAME_H

#include "host/HostCallConstants.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t HOSTFRAME_SIZE = 20;

using HostFrameBytes = std::array<uint8_t, HOSTFRAME_SIZE>;

/* The frame of one request or answer. */
HostFrameBytes HostFrame_Encode(HostAccess form, const HostRegisters &regs);

/* Reads one frame; false when it is malformed. */
bool HostFrame_Decode(std::span<const uint8_t, HOSTFRAME_SIZE> bytes, HostAccess &form,
                      HostRegisters &regs);

#endif
