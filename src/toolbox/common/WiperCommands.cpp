/*
 * WiperCommands.cpp --
 *
 *	Wiper_Start, Wiper_Next and Wiper_Cancel.
 */

#include "toolbox/common/WiperCommands.h"

#include <string>

#include "toolbox/common/HandleTable.h"
#include "toolbox/common/Wiper.h"

namespace {

/* The live wiper states; removing one closes its files. */
HandleTable<WiperState> &LiveStates()
{
    static HandleTable<WiperState> states("Wiper_State");
    return states;
}

/* Sets a constant message as the result and answers TCL_ERROR. */
int Fail(Tcl_Interp *interp, const char *message)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
}

/*
 * FindState --
 *	The state that the one argument of a Wiper_Next or Wiper_Cancel
 *	names.
 * Results:
 *	The state, or nullptr with the argument error as the result.
 */
WiperState *FindState(Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        Fail(interp, "Invalid number of arguments");
        return nullptr;
    }
    WiperState *state = LiveStates().Find(argv[1]);
    if (state == nullptr) {
        Fail(interp, "Invalid 1st argument");
    }
    return state;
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
    if (argc != 2) {
        return Fail(interp, "Invalid number of arguments");
    }
    Partition *partition = Partition_FromHandle(argv[1]);
    if (partition == nullptr) {
        return Fail(interp, "Invalid 1st argument");
    }
    std::unique_ptr<WiperState> state = Wiper_Start(*partition);
    if (!state) {
        return Fail(interp, "Wiper_Start() failed");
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
        return Fail(interp, result.error);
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
