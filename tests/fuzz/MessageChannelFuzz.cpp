/*
 * MessageChannelFuzz.cpp --
 *
 *	libFuzzer harness for Message_Send and Message_Receive, in a plain Tcl
 *	interpreter, behind a host whose every answer comes from the input.
 *
 *	Input: the first byte gives the operations (each bit, lowest first,
 *	one of eight: 0 a receive, 1 a send), the second the length of the
 *	message that the sends carry (0 to 255 bytes). The rest answers the
 *	message host calls in order, eight bytes a call: the status (ECX bits
 *	31-16), the id or reply kind (EDX bits 31-16) and EBX, lowest byte
 *	first; a status with bit 0x8000 makes the call itself fail (EAX
 *	0xFFFFFFFF). The open of the channel is always granted. Once the input
 *	is used up, every call answers a status without success.
 *
 *	Besides the sanitizers, each outcome is checked against what the host
 *	answered: a receive that succeeds hands the script exactly the bytes
 *	of its last attempt, up to the first zero byte; a send that succeeds
 *	delivered the whole message in its last attempt; no operation makes
 *	more calls than the input can answer plus the two that follow its
 *	end; a failed receive leaves the variable alone.
 */

#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "host/HostCall.h"
#include "host/MessageChannel.h"
#include "toolbox/commands/MessageCommands.h"

namespace {

/* The host: answers from the input, and what a correct guest would have
 * received or delivered by the last attempt of an operation. */
struct InputHost {
    const uint8_t *data = nullptr;
    size_t left = 0;
    size_t calls = 0;

    uint32_t size = 0;     /* announced by the last receive size */
    std::string received;  /* payload handed out since then */
    std::string delivered; /* payload taken since the last send size */

    void Start(const uint8_t *input, size_t length)
    {
        data = input;
        left = length;
        calls = 0;
    }

    uint32_t Take(int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; i++) {
            value |= static_cast<uint32_t>(data[i]) << (8 * i);
        }
        data += bytes;
        left -= bytes;
        return value;
    }

    void Handle(HostAccess, HostRegisters &regs)
    {
        calls++;
        MessageOp op = static_cast<MessageOp>(regs.ecx >> 16);
        uint32_t in = regs.ebx;
        uint16_t status = 0, high = 0;
        uint32_t ebx = 0;
        if (op == MessageOp::Open) {
            status = MESSAGE_STATUS_SUCCESS;
            high = 7;
        } else if (left >= 8) {
            status = static_cast<uint16_t>(Take(2));
            high = static_cast<uint16_t>(Take(2));
            ebx = Take(4);
        }
        regs.eax = (status & 0x8000) ? HOSTCALL_FAILED : 0;
        regs.ecx = (regs.ecx & 0xFFFF) | static_cast<uint32_t>(status) << 16;
        regs.edx = (regs.edx & 0xFFFF) | static_cast<uint32_t>(high) << 16;
        regs.ebx = ebx;
        bool success = !(status & 0x8000) && (status & MESSAGE_STATUS_SUCCESS);
        switch (op) {
        case MessageOp::SendSize: delivered.clear(); break;
        case MessageOp::SendPayload:
            if (success) {
                for (int i = 0; i < 4; i++) {
                    delivered += static_cast<char>(in >> (8 * i));
                }
            }
            break;
        case MessageOp::ReceiveSize:
            size = ebx;
            received.clear();
            break;
        case MessageOp::ReceivePayload:
            if (success && in == 1 && high == MESSAGE_KIND_PAYLOAD) {
                for (int i = 0; i < 4 && received.size() < size; i++) {
                    received += static_cast<char>(ebx >> (8 * i));
                }
            }
            break;
        default: break;
        }
    }
};

InputHost host;
Tcl_Interp *interp;
std::string handle;

const char *Eval(const std::string &script)
{
    Tcl_Eval(interp, script.c_str());
    return Tcl_GetStringResult(interp);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Tcl_FindExecutable(nullptr);
    interp = Tcl_CreateInterp();
    Tcl_CreateCommand(interp, "Message_Open", MessageOpenCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "Message_Send", MessageSendCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "Message_Receive", MessageReceiveCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "Message_Close", MessageCloseCmd, nullptr, nullptr);
    HostCall_SetBackend([](HostAccess form, HostRegisters &regs) { host.Handle(form, regs); });
    handle = Eval("Message_Open 0x49435052");
    CHECK(handle == "Message_Channel_p_0x00000001");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    uint8_t operations = data[0];
    std::string message;
    for (int i = 0; i < data[1]; i++) {
        message += static_cast<char>('a' + i % 26);
    }
    Tcl_SetVar(interp, "message", message.c_str(), 0);
    host.Start(data + 2, size - 2);

    for (int bit = 0; bit < 8; bit++) {
        size_t before = host.calls;
        size_t answerable = host.left / 8;
        if (operations & (1u << bit)) {
            const char *result = Eval("Message_Send " + handle + " message");
            if (std::strcmp(result, "1") == 0) {
                std::string sent = host.delivered.substr(0, message.size());
                CHECK(sent == message);
                CHECK(host.delivered.size() == (message.size() + 3) / 4 * 4);
            } else {
                CHECK(std::strcmp(result, "0") == 0);
            }
        } else {
            Tcl_SetVar(interp, "reply", "untouched", 0);
            const char *result = Eval("Message_Receive " + handle + " reply");
            const char *reply = Tcl_GetVar(interp, "reply", 0);
            if (std::strcmp(result, "1") == 0) {
                std::string expected = host.received.substr(0, host.size);
                expected = expected.substr(0, std::strlen(expected.c_str()));
                CHECK(reply != nullptr && expected == reply);
            } else {
                CHECK(std::strcmp(result, "0") == 0);
                CHECK(reply != nullptr && std::strcmp(reply, "untouched") == 0);
            }
        }
        /* Every call but the failure report consumed an answer, or found
         * the input used up, which ends the operation at once. */
        CHECK(host.calls - before <= answerable + 2);
    }
    return 0;
}
