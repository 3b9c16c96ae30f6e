/*
 * StartupGuards.cpp --
 *
 *	The host version check (StartupGuards.h).
 */

#include "toolbox/app/StartupGuards.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "host/HostCall.h"
#include "toolbox/app/MakerSite.h"
#include "toolbox/app/SignalActions.h"

namespace {

/* Guard signal list: the port access of a host call faults outside a
 * virtual machine. The fault is a general protection fault, which Linux
 * delivers as SIGSEGV and FreeBSD as SIGBUS (si_code BUS_OBJERR); both are
 * caught on both systems, so the program needs no per-system list. */
const std::array<int, 2> guardSignals = {SIGSEGV, SIGBUS};

} // namespace

/*
 * NoVirtualMachine --
 *	Runs for the synchronous fault of the version request's port access.
 *	It never returns, so the access is never retried; it uses only
 *	async-signal-safe calls.
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Writes the message and ends the process with status 1.
 */
void NoVirtualMachine(int)
{
    static const char message[] = "This program will only run in a virtual machine.\n\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(1);
}

/*
 * CheckHostVersion --
 *	Asks the host for its interface version (host call 10) with SIGSEGV
 *	and SIGBUS caught, then puts their previous actions back.
 * Results:
 *	None; returns only when the host answers interface version 6.
 * Side effects:
 *	Ends the process with status 1 outside a virtual machine or when the
 *	host is not compatible.
 */
void CheckHostVersion()
{
    std::array<struct sigaction, guardSignals.size()> saved;
    if (!InstallSignalHandlers(guardSignals, saved, NoVirtualMachine)) {
        std::exit(1);
    }
    HostRegisters regs = {0, 0, HostCall_Ecx(HostCommand::GetVersion, 0xFFFF), 0};
    bool answered = HostCall_Block(regs) && regs.ebx == HOSTCALL_MAGIC;
    if (!RestoreSignalHandlers(guardSignals, saved)) {
        std::exit(1);
    }
    if (!answered || regs.eax != HOSTCALL_INTERFACE_VERSION) {
        std::fprintf(stderr,
                     "The version of this program is incompatible with your %s.\n"
                     "For information on updating your Orlith Tools please see\n"
                     "%s/support/reference/common/info_tools.html.\n\n",
                     "Orlith software", MAKER_SITE);
        std::exit(1);
    }
}
