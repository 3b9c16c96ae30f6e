/*
 * PartitionCommands.h --
 *
 *	The disk-shrinking commands: the partition list (Partition_Open,
 *	Partition_Split, Partition_Prop, Partition_Changed, Partition_Close).
 *	Lists and records cross into scripts as handles:
 *	"Partition_List_p_0x%08X" names a list that the handle table owns,
 *	"Partition_p_0x%08X" one of its records, valid until its list is
 *	closed. Closing a list cancels the wiper
 *	states made from its records.
 *
 *	Ownership and re-entrancy: the tables live for the process and are
 *	used from the interpreter's one thread.
 */

#ifndef ORLITH_TOOLBOX_PARTITIONCOMMANDS_H
#define ORLITH_TOOLBOX_PARTITIONCOMMANDS_H

#include <string_view>
#include <tcl.h>

struct Partition;

int PartitionOpenCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int PartitionSplitCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int PartitionPropCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int PartitionChangedCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int PartitionCloseCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

/* The live partition record that a handle names, for the wiper commands. */
Partition *Partition_FromHandle(std::string_view handle);

#endif
