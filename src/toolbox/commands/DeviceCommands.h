/*
 * DeviceCommands.h --
 *
 *	The virtual machine's removable devices: getDeviceList and
 *	setDeviceState (host calls 11 and 12).
 */

#ifndef ORLITH_TOOLBOX_DEVICECOMMANDS_H
#define ORLITH_TOOLBOX_DEVICECOMMANDS_H

#include <tcl.h>

int GetDeviceListCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int SetDeviceStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
