/*
 * DeviceCommands.h --
 *
 *	The host's input options (getGUIState, setGUIState; host calls 13 and
 *	14) and the virtual machine's removable devices (getDeviceList,
 *	setDeviceState; host calls 11 and 12).
 */

#ifndef ORLITH_TOOLBOX_DEVICECOMMANDS_H
#define ORLITH_TOOLBOX_DEVICECOMMANDS_H

#include <tcl.h>

int GetGUIStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetGUIStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int GetDeviceListCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetDeviceStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
