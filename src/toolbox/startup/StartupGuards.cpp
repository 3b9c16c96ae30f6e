/*
 * StartupGuards.cpp --
 *
 *	The host version check (StartupGuards.h).
 */

#include "toolbox/startup/StartupGuards.h"

#include <array>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "host/HostCall.h"
#include "toolbox/startup/MakerSite.h"
#include "toolbox/startup/SignalActions.h"

namespace {

/* Guard signal list: the port access of a host call faults outside a
 * virtual machine. The fault is a general protection fault, which Linux
 * delivers as SIGSEGV and FreeBSD as SIGBUS (si_code BUS_OBJERR); both are
 * caught on both systems, so the program needs no per-system list. */
const std::array<int, 2> guardSignals = {SIGSEGV, SIGBUS};

/* Where NoVirtualMachine resumes: in AskVersion, while the version request
 * runs, and only then. */
sigjmp_buf faultResume;

const char NO_VIRTUAL_MACHINE[] = "This program will only run in a virtual machine.\n\n";

/*
 * AskVersion --
 *	Makes the version request (host call 10) with the fault signals
 *	caught.
 * Results:
 *	False when the port access faulted (no hypervisor); else true, with
 *	the host's answer in regs.
 * Side effects:
 *	A failing simulator connection ends the process (HostCall.h).
 */
bool AskVersion(HostRegisters &regs)
{
    if (sigsetjmp(faultResume, 1) != 0) {
        return false;
    }
    HostCall_Block(regs);
    return true;
}

/*
 * Fail --
 *	Ends a start that the host refused: the message on standard error,
 *	then to the program's report, if it has one (the toolbox's dialog).
 * Results:
 *	Never returns.
 * Side effects:
 *	Ends the process with status 1.
 */
[[noreturn]] void Fail(HostFatalReport report, void *clientData, const std::string &message)
{
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    if (report != nullptr) {
        report(clientData, message);
    }
    std::exit(1);
}

} // namespace

/*
 * NoVirtualMachine --
 *	Runs for the synchronous fault of the version request's port access
 *	and jumps back into AskVersion, which answers that it faulted; the
 *	access is never retried. The fault is one of our own instruction,
 *	taken with no lock held, so the program goes on safely from there.
 * Results:
 *	None; it does not return.
 * Side effects:
 *	Restores the signal mask of AskVersion.
 */
void NoVirtualMachine(int)
{
    siglongjmp(faultResume, 1);
}

/*
 * CheckHostVersion --
 *	Asks the host for its interface version (host call 10) with SIGSEGV
 *	and SIGBUS caught, then puts their previous actions back. Every
 *	message of a refused start, a fatal failure of the simulator's
 *	connection among them, also goes to report when it is not null.
 * Results:
 *	None; returns only when the host answers interface version 6.
 * Side effects:
 *	Ends the process with status 1 outside a virtual machine or when the
 *	host is not compatible, after the message.
 */
void CheckHostVersion(HostFatalReport report, void *clientData)
{
    std::array<struct sigaction, guardSignals.size()> saved;
    if (!InstallSignalHandlers(guardSignals, saved, NoVirtualMachine)) {
        std::exit(1);
    }
    HostCall_SetFatalReport(report, clientData);
    HostRegisters regs = {0, 0, HostCall_Ecx(HostCommand::GetVersion, 0xFFFF), 0};
    bool inMachine = AskVersion(regs);
    HostCall_SetFatalReport(nullptr, nullptr);
    if (!RestoreSignalHandlers(guardSignals, saved)) {
        std::exit(1);
    }
    if (!inMachine) {
        Fail(report, clientData, NO_VIRTUAL_MACHINE);
    }
    if (regs.ebx != HOSTCALL_MAGIC || regs.eax != HOSTCALL_INTERFACE_VERSION) {
        Fail(report, clientData,
             std::string("The version of this program is incompatible with your "
                         "Orlith software.\n"
                         "For information on updating your Orlith Tools please see\n") +
                 MAKER_SITE + "/support/reference/common/info_tools.html.\n\n");
    }
}
