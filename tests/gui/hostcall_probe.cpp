/*
 * hostcall_probe.cpp --
 *
 *	hostcall-probe CALL ...: makes host calls through the host-call
 *	module, one per argument, in order, on one connection, and prints the
 *	registers after each as "EAX EBX ECX EDX" in hexadecimal. A test tool:
 *	with ORLITH_HOST_SOCKET set it plays a guest of orlith-hostsim, so the
 *	process tests can drive the simulator from both sides.
 *
 *	CALL is one of
 *	    read:COMMAND:EBX        the read form
 *	    write:COMMAND:EBX       the write form (prints the registers sent)
 *	    block:EBX:ECX:EDX       the register-block form
 *	with numbers in any base strtoul accepts; COMMAND has 16 bits (ECX
 *	bits 31-16 are zero in these two forms).
 */

#include "host/HostCall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

/* Reads "N:N:..." into numbers; false for anything else. */
bool Numbers(const char *text, std::vector<uint32_t> &out)
{
    out.clear();
    while (*text != '\0') {
        char *end;
        out.push_back(static_cast<uint32_t>(std::strtoul(text, &end, 0)));
        if (end == text || (*end != ':' && *end != '\0')) {
            return false;
        }
        text = *end == ':' ? end + 1 : end;
    }
    return true;
}

} // namespace

/*
 * main --
 *	hostcall-probe CALL ...
 * Results:
 *	0, or 1 for a call that cannot be read.
 * Side effects:
 *	Makes the host calls and prints the registers after each.
 */
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: hostcall-probe read:CMD:EBX|write:CMD:EBX|block:EBX:ECX:EDX ...\n");
        return 1;
    }
    for (int i = 1; i < argc; i++) {
        const char *colon = std::strchr(argv[i], ':');
        std::string form(argv[i], colon ? static_cast<size_t>(colon - argv[i]) : 0);
        std::vector<uint32_t> n;
        bool command = form == "read" || form == "write";
        if (colon == nullptr || !Numbers(colon + 1, n) ||
            (command && !n.empty() && n[0] > 0xFFFF)) {
            std::fprintf(stderr, "hostcall-probe: bad call \"%s\"\n", argv[i]);
            return 1;
        }
        HostRegisters regs{};
        if (form == "read" && n.size() == 2) {
            regs.eax = HostCall_Read(static_cast<HostCommand>(n[0]), n[1], &regs.ebx);
            regs.ecx = n[0];
            regs.edx = HOSTCALL_PORT;
        } else if (form == "write" && n.size() == 2) {
            HostCall_Write(static_cast<HostCommand>(n[0]), n[1]);
            regs = {HOSTCALL_MAGIC, n[1], n[0], HOSTCALL_PORT};
        } else if (form == "block" && n.size() == 3) {
            regs = {0, n[0], n[1], n[2]};
            HostCall_Block(regs);
        } else {
            std::fprintf(stderr, "hostcall-probe: bad call \"%s\"\n", argv[i]);
            return 1;
        }
        std::printf("0x%08x 0x%08x 0x%08x 0x%08x\n", regs.eax, regs.ebx, regs.ecx, regs.edx);
    }
    return 0;
}
