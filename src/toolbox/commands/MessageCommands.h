/*
 * MessageCommands.h --
 *
 *	Message_Open, Message_Send, Message_Receive and Message_Close: the
 *	message channel for scripts. A channel crosses into scripts as a
 *	handle "Message_Channel_p_0x%08X"; the zero handle means no channel.
 *	Message texts travel through variables named by the caller, in the
 *	caller's scope. Host-side failures are results ("0", the zero handle),
 *	argument errors are errors.
 */

#ifndef ORLITH_TOOLBOX_MESSAGECOMMANDS_H
#define ORLITH_TOOLBOX_MESSAGECOMMANDS_H

#include <string>
#include <tcl.h>

int MessageOpenCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int MessageSendCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int MessageReceiveCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int MessageCloseCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

/* The zero handle, which names no channel. */
std::string MessageCommands_NoHandle();

#endif
