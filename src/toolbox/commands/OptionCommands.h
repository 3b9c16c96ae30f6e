/*
 * OptionCommands.h --
 *
 *	The host's input options: getGUIState and setGUIState (host calls 13
 *	and 14).
 */

#ifndef ORLITH_TOOLBOX_OPTIONCOMMANDS_H
#define ORLITH_TOOLBOX_OPTIONCOMMANDS_H

#include <tcl.h>

int GetGUIStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetGUIStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
