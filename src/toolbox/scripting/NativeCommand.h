/*
 * NativeCommand.h --
 *
 *	One entry of a program's table of native script commands: the
 *	command's name and its C procedure. Each program (the window, orlith)
 *	composes its own table of them.
 *
 *	The C procedure behind a script command is named after the command:
 *	its words run together without underscores, the first letter a
 *	capital, then "Cmd" (getCursorPos: GetCursorPosCmd, Wiper_Start:
 *	WiperStartCmd).
 */

#ifndef ORLITH_TOOLBOX_NATIVECOMMAND_H
#define ORLITH_TOOLBOX_NATIVECOMMAND_H

#include <tcl.h>

struct NativeCommand {
    const char *name;
    Tcl_CmdProc *proc;
};

#endif
