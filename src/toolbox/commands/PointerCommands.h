/*
 * PointerCommands.h --
 *
 *	The two pointers: the guest's X pointer (GetXPointerPos,
 *	SetXPointerPos, through the stored display) and the host's view of it
 *	(getCursorPos, setCursorPos, host calls 4 and 5).
 */

#ifndef ORLITH_TOOLBOX_POINTERCOMMANDS_H
#define ORLITH_TOOLBOX_POINTERCOMMANDS_H

#include <tcl.h>

int GetXPointerPosCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetXPointerPosCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int GetCursorPosCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetCursorPosCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
