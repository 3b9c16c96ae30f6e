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
 */

#include "host/HostCall.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

/* One "in eax,dx" with the four registers loaded; answers EAX, EBX. */
void In(uint32_t &eax, uint32_t &ebx, uint32_t ecx, uint32_t edx)
{
    __asm__ __volatile__("inl %%dx, %%eax"
                         : "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx)
                         :
                         : "memory");
}

bool VersionCalls(int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t eax = HOSTCALL_MAGIC, ebx = 0;
        In(eax, ebx, HostCall_Ecx(HostCommand::GetVersion, 0xFFFF), HOSTCALL_PORT);
        if (eax != HOSTCALL_INTERFACE_VERSION || ebx != HOSTCALL_MAGIC) {
            return false;
        }
    }
    return true;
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
        uint32_t eax = HOSTCALL_MAGIC, ebx = 0;
        In(eax, ebx, HostCall_Ecx(HostCommand::GetVersion), 0x1234);
        std::puts("not reached");
        return 0;
    }
    if (std::strcmp(mode, "null") == 0) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
        std::puts("not reached");
        return 0;
    }
    std::fputs("usage: porttrap-guest threads|other-port|null\n", stderr);
    return 2;
}
