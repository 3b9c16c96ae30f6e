/*
 * HostFacts.cpp --
 *
 *	The global array hostFacts (HostFacts.h).
 */

#include "toolbox/commands/HostFacts.h"

#include "host/HostCallConstants.h"
#include "toolbox/commands/MessageCommands.h"

/*
 * HostFacts_Publish --
 *	Sets the elements of hostFacts.
 * Results:
 *	None.
 * Side effects:
 *	Creates or overwrites the global array's elements.
 */
void HostFacts_Publish(Tcl_Interp *interp)
{
    auto set = [interp](const char *name, Tcl_Obj *value) {
        Tcl_SetVar2Ex(interp, "hostFacts", name, value, TCL_GLOBAL_ONLY);
    };
    set("pointerUngrabbed", Tcl_NewIntObj(HOSTCALL_POINTER_UNGRABBED));
    set("interfaceVersion", Tcl_NewIntObj(HOSTCALL_INTERFACE_VERSION));
    std::string noChannel = MessageCommands_NoHandle();
    set("noChannel", Tcl_NewStringObj(noChannel.data(), static_cast<int>(noChannel.size())));
    set("protocolRpci", Tcl_NewWideIntObj(MESSAGE_PROTOCOL_RPCI));
    set("protocolTclo", Tcl_NewWideIntObj(MESSAGE_PROTOCOL_TCLO));
}
