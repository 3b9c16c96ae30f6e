/*
 * HostCallConstants.h --
 *
 *	The values both sides of a host call agree on: the magic that marks a
 *	request, the I/O port, the access forms, the register block, the
 *	command numbers and the vocabulary of the message command (30). The
 *	guest-side module (HostCall.h), the wire format of the simulator back
 *	end (HostFrame.h) and the simulated host (tools/hostsim) all take them
 *	from here, so each value is written exactly once.
 */

#ifndef ORLITH_HOST_HOSTCALLCONSTANTS_H
#define ORLITH_HOST_HOSTCALLCONSTANTS_H

#include <cstdint>

/* The magic: the four letters "ORLT", first letter in the highest byte. */
inline constexpr uint32_t HOSTCALL_MAGIC = 0x4F524C54;

/* The port: the two letters "OT", first letter in the high byte. */
inline constexpr uint16_t HOSTCALL_PORT = 0x4F54;

/* What EAX holds after a register-block call that the host refused. */
inline constexpr uint32_t HOSTCALL_FAILED = 0xFFFFFFFF;

/* The register block of one host call. */
struct HostRegisters {
    uint32_t eax, ebx, ecx, edx;
};

/*
 * The three access forms. The write form is an "out" of AX; the read and
 * register-block forms are the same "in" of EAX seen from the port and differ
 * only in what the guest keeps of the answer. The numeric values are those
 * of the simulator's wire format (HostFrame.h).
 */
enum class HostAccess : uint8_t {
    Write = 1,
    Read = 2,
    Block = 3,
};

/* Command numbers (ECX bits 15-0). */
enum class HostCommand : uint16_t {
    GetPointer = 4,
    SetPointer = 5,
    GetClipboardLength = 6,
    GetClipboardPiece = 7,
    SetClipboardLength = 8,
    SetClipboardPiece = 9,
    GetVersion = 10,
    GetDevicePiece = 11,
    SetDeviceState = 12,
    GetOptions = 13,
    SetOptions = 14,
    HostCopy = 21,
    Message = 30,
};

/* The interface version this program requires from get version. */
inline constexpr uint32_t HOSTCALL_INTERFACE_VERSION = 6;

/* Get pointer position answers this x while the pointer is not grabbed. */
inline constexpr int16_t HOSTCALL_POINTER_UNGRABBED = -100;

/* Set device state: bit 31 of EBX asks to connect. */
inline constexpr uint32_t HOSTCALL_DEVICE_CONNECT = 0x80000000;

/* Device records: 40 bytes, read in 4-byte pieces at offsets 0 .. 36: the
 * name (zero-padded), the id (little-endian), the connected flag (a byte). */
inline constexpr uint32_t HOSTCALL_DEVICE_RECORD_SIZE = 40;
inline constexpr uint32_t HOSTCALL_DEVICE_NAME_SIZE = 32;
inline constexpr uint32_t HOSTCALL_DEVICE_ID_OFFSET = 32;
inline constexpr uint32_t HOSTCALL_DEVICE_STATE_OFFSET = 36;

/* The input option bits of get options and set options. Get options
 * reports the first ten; set options takes the first seven and the two
 * requests for a change of screen mode. */
inline constexpr uint32_t HOSTCALL_OPTION_AUTOGRAB = 0x001;
inline constexpr uint32_t HOSTCALL_OPTION_AUTORELEASE = 0x002;
inline constexpr uint32_t HOSTCALL_OPTION_AUTOSCROLL = 0x004;
inline constexpr uint32_t HOSTCALL_OPTION_AUTORAISE = 0x008;
inline constexpr uint32_t HOSTCALL_OPTION_COPYPASTE = 0x010;
inline constexpr uint32_t HOSTCALL_OPTION_HIDECURSOR = 0x020;
inline constexpr uint32_t HOSTCALL_OPTION_FULLSCREEN = 0x040;
inline constexpr uint32_t HOSTCALL_OPTION_TOFULLSCREEN = 0x080;
inline constexpr uint32_t HOSTCALL_OPTION_TOWINDOW = 0x100;
inline constexpr uint32_t HOSTCALL_OPTION_NOAUTORAISE = 0x200;
inline constexpr uint32_t HOSTCALL_OPTION_SYNCTIME = 0x400;
inline constexpr uint32_t HOSTCALL_OPTION_DISCUROPT = 0x800;

/* Host copy: the start mark sent in EBX, and the answer that ends the data. */
inline constexpr uint32_t HOSTCALL_HOSTCOPY_START = 0xFF;
inline constexpr int32_t HOSTCALL_HOSTCOPY_END = -29;

/* Sub-commands of the message command (ECX bits 31-16). */
enum class MessageOp : uint16_t {
    Open = 0,
    SendSize = 1,
    SendPayload = 2,
    ReceiveSize = 3,
    ReceivePayload = 4,
    ReceiveStatus = 5,
    Close = 6,
};

/* Status bits of a message answer (ECX bits 31-16). */
inline constexpr uint16_t MESSAGE_STATUS_SUCCESS = 0x0001;
inline constexpr uint16_t MESSAGE_STATUS_WAITING = 0x0002;
inline constexpr uint16_t MESSAGE_STATUS_RESTART = 0x0010;

/* Reply kinds (EDX bits 31-16 after receive size and receive payload). */
inline constexpr uint16_t MESSAGE_KIND_SIZE = 1;
inline constexpr uint16_t MESSAGE_KIND_PAYLOAD = 2;

/* Protocol numbers: four letters, the first in the lowest byte. */
inline constexpr uint32_t MESSAGE_PROTOCOL_RPCI = 0x49435052; /* "RPCI" */
inline constexpr uint32_t MESSAGE_PROTOCOL_TCLO = 0x4f4c4354; /* "TCLO" */

#endif
