/*
 * WiperCommands.h --
 *
 *	Wiper_Start, Wiper_Next and Wiper_Cancel: the wiper engine seen from
 *	scripts. A wiper state crosses as "Wiper_State_p_0x%08X"; the table of
 *	live states owns them, and a state dies after Wiper_Next answered 100
 *	or a step error, and after Wiper_Cancel.
 */

#ifndef ORLITH_TOOLBOX_WIPERCOMMANDS_H
#define ORLITH_TOOLBOX_WIPERCOMMANDS_H

#include <tcl.h>

int WiperStartCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int WiperNextCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int WiperCancelCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
