/*
 * WiperCommands.cpp --
 *
 *	Wiper_Start, Wiper_Next and Wiper_Cancel.
 */

#include "toolbox/disk/WiperCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "toolbox/disk/PartitionCommands.h"
#include "toolbox/disk/Wiper.h"
#include "toolbox/scripting/CommandArgs.h"
#include "toolbox/scripting/HandleTable.h"

namespace {

/* The live wiper states, and their handles so that closing a partition
 * list can find the states made from it; removing one closes its files. */
struct LiveWipers {
    HandleTable<WiperState> table{"Wiper_State"};
    std::vector<std::string> handles;
};

/*
 * Live --
 *	The live wiper states of the process, made at the first use.
 * Results:
 *	The one LiveWipers.
 */
LiveWipers &Live()
{
    static LiveWipers live;
    return live;
}

/*
 * LiveStates --
 *	The handle table of the live wiper states.
 * Results:
 *	The table, which owns the states.
 */
HandleTable<WiperState> &LiveStates()
{
    return Live().table;
}

/* The state that the one argument of Wiper_Next or Wiper_Cancel names. */
WiperState *FindState(Tcl_Interp *interp, int argc, const char *argv[])
{
    return HandleArgument(interp, argc, argv, 2,
                          [](const char *handle) { return LiveStates().Find(handle); });
}

/* Ends the life of a live state: its files are closed, its handle dead. */
void Release(WiperState *state)
{
    std::vector<std::string> &handles = Live().handles;
    handles.erase(std::remove_if(handles.begin(), handles.end(),
                                 [state](const std::string &handle) {
                                     return LiveStates().Find(handle) == state;
                                 }),
                  handles.end());
    LiveStates().Remove(state);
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
    Live().handles.push_back(handle);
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
        Release(state);
    }
    if (!result.error.empty()) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(result.error.c_str(), -1));
        return TCL_ERROR;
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
    Release(state);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * Wiper_CancelStatesOf --
 *	Cancels every live state made from a partition of list, as
 *	Wiper_Cancel does; called when the list is closed.
 * Results:
 *	None.
 * Side effects:
 *	Their files are closed (their space goes back) and their handles die.
 */
void Wiper_CancelStatesOf(const PartitionList *list)
{
    std::vector<WiperState *> doomed;
    for (const std::string &handle : Live().handles) {
        WiperState *state = LiveStates().Find(handle);
        if (state != nullptr && state->origin == list) {
            doomed.push_back(state);
        }
    }
    for (WiperState *state : doomed) {
        Release(state);
    }
}
