/*
 * WiperCommands.h --
 *
 *	Wiper_Start, Wiper_Next, Wiper_Status and Wiper_Cancel: the wiper
 *	engine seen from scripts. A preparation (its worker, WiperWorker.h)
 *	crosses as "Wiper_State_p_0x%08X"; the table of live states owns
 *	them, and a state dies after Wiper_Next answered 100 or a step error,
 *	after Wiper_Cancel, and when the partition list it was made from is
 *	closed (Wiper_CancelStatesOf). No command waits for the file system.
 */

#ifndef ORLITH_TOOLBOX_WIPERCOMMANDS_H
#define ORLITH_TOOLBOX_WIPERCOMMANDS_H

#include <tcl.h>

#include "toolbox/disk/Partition.h"

int WiperStartCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int WiperNextCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int WiperStatusCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int WiperCancelCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

/* Cancels the live wiper states made from the partitions of a list. */
void Wiper_CancelStatesOf(const PartitionList *list);

#endif
