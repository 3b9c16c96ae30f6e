/*
 * HostCopyCommands.cpp --
 *
 *	cphost.
 */

#include "toolbox/commands/HostCopyCommands.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "host/HostCall.h"
#include "host/LittleEndian.h"
#include "toolbox/scripting/CommandArgs.h"

namespace {

/*
 * HostCopy --
 *	One host copy call (host call 21) with ebx.
 * Results:
 *	The host's answer.
 */
uint32_t HostCopy(uint32_t ebx)
{
    return HostCall_Read(HostCommand::HostCopy, ebx);
}

/*
 * SystemErrorText --
 * Results:
 *	The system's message for an error number of its list, or
 *	"NO ERROR MSG" for any other number.
 */
const char *SystemErrorText(int64_t error)
{
    const char *text = nullptr;
    if (error > 0 && error < 4096) {
#if defined(__GLIBC__)
        text = strerrordesc_np(static_cast<int>(error));
#else
        if (error < sys_nerr) {
            text = sys_errlist[error];
        }
#endif
    }
    return text != nullptr ? text : "NO ERROR MSG";
}

/*
 * HostCopyFailed --
 *	Sets as the result the system's text for the error number that a
 *	negative answer of the host carries.
 * Results:
 *	TCL_ERROR.
 */
int HostCopyFailed(Tcl_Interp *interp, uint32_t eax)
{
    int64_t error = -static_cast<int64_t>(static_cast<int32_t>(eax));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(SystemErrorText(error), -1));
    return TCL_ERROR;
}

} // namespace

/*
 * CphostCmd --
 *	cphost filename: asks the host for a file (start mark 0xFF, the name's
 *	bytes sign-extended, a zero) and collects its data 4 bytes at a time
 *	until the end mark -29.
 * Results:
 *	The data; or an error with the system's text for the host's error.
 */
int CphostCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: cphost filename", -1));
        return TCL_ERROR;
    }
    uint32_t eax = HostCopy(HOSTCALL_HOSTCOPY_START);
    if (static_cast<int32_t>(eax) < 0) {
        return HostCopyFailed(interp, eax);
    }
    const char *name = argv[1];
    for (size_t i = 0; i <= std::strlen(name); i++) {
        eax = HostCopy(
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i]))));
        if (static_cast<int32_t>(eax) < 0) {
            return HostCopyFailed(interp, eax);
        }
    }
    std::string data;
    for (size_t calls = 0; (eax = HostCopy(0)) != static_cast<uint32_t>(HOSTCALL_HOSTCOPY_END);) {
        if (static_cast<int32_t>(eax) < 0) {
            return HostCopyFailed(interp, eax);
        }
        if (++calls > HOSTCOPY_MAX_DATA_CALLS) {
            return HostCopyFailed(interp, static_cast<uint32_t>(-EFBIG));
        }
        /* At most 4 bytes a call, so the bound on calls keeps the data
         * within HOSTCOPY_MAX_DATA. */
        char piece[4];
        LittleEndian_Store(eax, piece);
        data.append(piece, strnlen(piece, sizeof piece));
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(data.data(), static_cast<int>(data.size())));
    return TCL_OK;
}
