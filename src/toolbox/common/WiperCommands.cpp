/*
 * WiperCommands.cpp --
 *
 *	Wiper_Start, Wiper_Next and Wiper_Cancel.
 */

#include "toolbox/common/WiperCommands.h"

#include <string>

#include "toolbox/common/CommandArgs.h"
#include "toolbox/common/HandleTable.h"
#include "toolbox/common/Wiper.h"

namespace {

/* The live wiper states; removing one closes its files. */
HandleTable<WiperState> &LiveStates()
{
    static HandleTable<WiperState> states("Wiper_State");
    return states;
}

/* The state that the one argument of Wiper_Next or Wiper_Cancel names. */
WiperState *FindState(Tcl_Interp *interp, int argc, const char *argv[])
{
    return HandleArgument(interp, argc, argv, 2,
                          [](const char *handle) { return LiveStates().Find(handle); });
}

} // namespace

/*
 * WiperStartCmd --
 *	Wiper_Start PARTITION: a new wiper state for a live partition handle.
 * Results:
 *	The state's handle; "Wiper_Start() failed" when it cannot be made.
 */
int WiperStartCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Partition *partition = HandleArgument(interp, argc, argv, 2, Partition_FromHandle);
    if (partition == nullptr) {
        return TCL_ERROR;
    }
    std::unique_ptr<WiperState> state = Wiper_Start(*partition);
    if (!state) {
        return FailWith(interp, "Wiper_Start() failed");
    }
    std::string handle = LiveStates().Add(std::move(state));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(handle.c_str(), -1));
    return TCL_OK;
}

/*
 * WiperNextCmd --
 *	Wiper_Next STATE: one step of the work.
 * Results:
 *	The progress 0 to 99, 100 when finished, or a step error.
 * Side effects:
 *	After 100 or a step error the state is released and its handle dead.
 */
int WiperNextCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    WiperState *state = FindState(interp, argc, argv);
    if (state == nullptr) {
        return TCL_ERROR;
    }
    WiperStepResult result = Wiper_Step(*state);
    if (result.Ended()) {
        LiveStates().Remove(state);
    }
    if (result.error != nullptr) {
        return FailWith(interp, result.error);
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(result.progress));
    return TCL_OK;
}

/*
 * WiperCancelCmd --
 *	Wiper_Cancel STATE: abandons the work.
 * Results:
 *	Empty.
 * Side effects:
 *	Closes every wiper file (their space goes back) and frees the state.
 */
int WiperCancelCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    WiperState *state = FindState(interp, argc, argv);
    if (state == nullptr) {
        return TCL_ERROR;
    }
    LiveStates().Remove(state);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
