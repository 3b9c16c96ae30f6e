/*
 * HostFacts.h --
 *
 *	The host-call values that the scripts compare with or pass on, given
 *	to them by the native layer so that each is written once (in
 *	host/HostCallConstants.h and the message commands). They are the
 *	elements of the global array hostFacts:
 *	    pointerUngrabbed  the x of getCursorPos while the host has the
 *	                      pointer (-100)
 *	    noChannel         the handle Message_Open answers when the host
 *	                      refuses a channel
 *	    protocolRpci      the protocol number of "RPCI", the guest's
 *	                      requests to the host
 *	    protocolTclo      the protocol number of "TCLO", the host's
 *	                      requests to the guest
 */

#ifndef ORLITH_TOOLBOX_HOSTFACTS_H
#define ORLITH_TOOLBOX_HOSTFACTS_H

#include <tcl.h>

/* Sets the elements of the global array hostFacts in interp. */
void HostFacts_Publish(Tcl_Interp *interp);

#endif
