/*
 * porttrap_guest.cpp --
 *
 *	porttrap-guest MODE: a program for the tracer's tests, making port
 *	accesses of its own, outside the host-call module:
 *	    threads     four threads at once, 200 get-version calls each;
 *	                prints "ok" when every answer was right
 *	    other-port  an "in" from another port: the tracer must deliver
 *	                the fault, so the program dies of SIGSEGV
 *	    null        a write through a null pointer (SIGSEGV, not
 *	                SI_KERNEL): delivered as well
 *	    write-loop N
 *	                N write-form accesses in a row, set pointer with EBX
 *	                the index; magic, command and port the same in each,
 *	                the loop where a compiler would keep them in registers
 *	                across the access
 *
 *	The accesses are HostPort_Access, the host-call module's own, inlined
 *	here; the file is compiled at -O2 whatever the build type.
 */

#include "host/HostCall.h"
#include "host/HostPort.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

/* count get-version accesses; true when every answer was right. */
bool VersionCalls(int count)
{
    for (int i = 0; i < count; i++) {
        HostRegisters regs{HOSTCALL_MAGIC, 0, HostCall_Ecx(HostCommand::GetVersion, 0xFFFF),
                           HOSTCALL_PORT};
        HostPort_Access(HostAccess::Read, regs);
        if (regs.eax != HOSTCALL_INTERFACE_VERSION || regs.ebx != HOSTCALL_MAGIC) {
            return false;
        }
    }
    return true;
}

/* count set-pointer accesses in the write form, EBX the index. */
void WriteLoop(int count)
{
    for (int i = 0; i < count; i++) {
        HostRegisters regs{HOSTCALL_MAGIC, static_cast<uint32_t>(i),
                           HostCall_Ecx(HostCommand::SetPointer), HOSTCALL_PORT};
        HostPort_Access(HostAccess::Write, regs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "threads") == 0) {
        std::atomic<bool> ok = true;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            threads.emplace_back([&ok] {
                if (!VersionCalls(200)) {
                    ok = false;
                }
            });
        }
        for (std::thread &thread : threads) {
            thread.join();
        }
        std::puts(ok ? "ok" : "wrong answer");
        return ok ? 0 : 1;
    }
    if (std::strcmp(mode, "other-port") == 0) {
        HostRegisters regs{HOSTCALL_MAGIC, 0, HostCall_Ecx(HostCommand::GetVersion), 0x1234};
        HostPort_Access(HostAccess::Read, regs);
        std::puts("not reached");
        return 0;
    }
    if (std::strcmp(mode, "write-loop") == 0 && argc > 2) {
        WriteLoop(std::atoi(argv[2]));
        std::puts("ok");
        return 0;
    }
    if (std::strcmp(mode, "null") == 0) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
        std::puts("not reached");
        return 0;
    }
    std::fputs("usage: porttrap-guest threads|other-port|null|write-loop N\n", stderr);
    return 2;
}
