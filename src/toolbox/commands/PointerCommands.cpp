/*
 * PointerCommands.cpp --
 *
 *	GetXPointerPos, SetXPointerPos, getCursorPos and setCursorPos.
 */

#include "toolbox/commands/PointerCommands.h"

#include "embed/Formatted.h"
#include "host/HostCall.h"
#include "toolbox/commands/StoredDisplay.h"
#include "toolbox/scripting/CommandArgs.h"

/*
 * GetXPointerPosCmd --
 *	GetXPointerPos: the guest pointer relative to the root window, "x y".
 *	Whether it is on the same screen is not looked at.
 * Results:
 *	TCL_OK with "x y".
 */
int GetXPointerPosCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(storedDisplay, storedRootWindow, &root, &child, &rootX, &rootY, &winX, &winY,
                  &mask);
    SetResultFormatted(interp, "%d %d", rootX, rootY);
    return TCL_OK;
}

/*
 * SetXPointerPosCmd --
 *	SetXPointerPos x y: warps the guest pointer. The request is not
 *	flushed here; it leaves with the display's next flush.
 * Results:
 *	TCL_OK, empty; an error with an empty message for a wrong number of
 *	arguments.
 * Side effects:
 *	Moves the pointer.
 */
int SetXPointerPosCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        return FailQuietly(interp);
    }
    int x = static_cast<int>(AutoBaseNumber(argv[1]));
    int y = static_cast<int>(AutoBaseNumber(argv[2]));
    XWarpPointer(storedDisplay, None, storedRootWindow, 0, 0, 0, 0, x, y);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * GetCursorPosCmd --
 *	getCursorPos: the host's pointer position, "x y", each a signed
 *	16-bit half of EAX; x is -100 while the pointer is not grabbed.
 * Results:
 *	TCL_OK with "x y".
 */
int GetCursorPosCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    uint32_t eax = HostCall_Read(HostCommand::GetPointer, 0);
    int x = static_cast<int16_t>(eax >> 16);
    int y = static_cast<int16_t>(eax & 0xFFFF);
    /* Four times a second: a list of two integers, whose text is "x y",
     * so that the pointer poll takes the numbers without parsing them
     * and no printf-like formatter runs (SetResultFormatted takes more
     * instructions than the host call's own code). */
    Tcl_Obj *position[2] = {Tcl_NewIntObj(x), Tcl_NewIntObj(y)};
    Tcl_SetObjResult(interp, Tcl_NewListObj(2, position));
    return TCL_OK;
}

/*
 * SetCursorPosCmd --
 *	setCursorPos x y: tells the host the pointer position, the low 16
 *	bits of each number.
 * Results:
 *	TCL_OK, empty; an error with an empty message for a wrong number of
 *	arguments.
 * Side effects:
 *	Sets the host's pointer position.
 */
int SetCursorPosCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        return FailQuietly(interp);
    }
    uint32_t x = static_cast<uint32_t>(AutoBaseNumber(argv[1])) & 0xFFFF;
    uint32_t y = static_cast<uint32_t>(AutoBaseNumber(argv[2])) & 0xFFFF;
    HostCall_Write(HostCommand::SetPointer, (x << 16) | y);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
