/*
 * WiperCommands.cpp --
 *
 *	Wiper_Start, Wiper_Next, Wiper_Status and Wiper_Cancel.
 */

#include "toolbox/disk/WiperCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "toolbox/disk/PartitionCommands.h"
#include "toolbox/disk/WiperWorker.h"
#include "toolbox/scripting/CommandArgs.h"
#include "toolbox/scripting/HandleTable.h"

namespace {

/* How often ended workers are looked for while some are still to reap. */
constexpr int REAP_INTERVAL_MS = 500;

/* The live preparations, and their handles so that closing a partition
 * list can find those made from it; removing one cancels its worker. */
struct LiveWipers {
    HandleTable<WiperWorker> table{"Wiper_State"};
    std::vector<std::string> handles;
    bool reapScheduled = false;
};

/*
 * Live --
 *	The live preparations of the process, made at the first use.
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
 *	The handle table of the live preparations.
 * Results:
 *	The table, which owns their workers.
 */
HandleTable<WiperWorker> &LiveStates()
{
    return Live().table;
}

/* The preparation that the one argument of a command names. */
WiperWorker *FindState(Tcl_Interp *interp, int argc, const char *argv[])
{
    return HandleArgument(interp, argc, argv, 2,
                          [](const char *handle) { return LiveStates().Find(handle); });
}

/*
 * ReapLater --
 *	A timer of the event loop: reaps the workers that ended after their
 *	preparations were released, and comes again while some have not.
 * Results:
 *	None.
 */
void ReapLater(ClientData)
{
    Live().reapScheduled = false;
    if (Wiper_ReapWorkers() > 0) {
        Live().reapScheduled = true;
        Tcl_CreateTimerHandler(REAP_INTERVAL_MS, ReapLater, nullptr);
    }
}

/* Ends the life of a preparation: its worker is cancelled, its handle
 * dead, and the worker reaped once it has ended. */
void Release(WiperWorker *worker)
{
    std::vector<std::string> &handles = Live().handles;
    handles.erase(std::remove_if(handles.begin(), handles.end(),
                                 [worker](const std::string &handle) {
                                     return LiveStates().Find(handle) == worker;
                                 }),
                  handles.end());
    LiveStates().Remove(worker);
    if (!Live().reapScheduled && Wiper_ReapWorkers() > 0) {
        Live().reapScheduled = true;
        Tcl_CreateTimerHandler(REAP_INTERVAL_MS, ReapLater, nullptr);
    }
}

} // namespace

/*
 * WiperStartCmd --
 *	Wiper_Start PARTITION: a new preparation of a live partition handle,
 *	its worker started.
 * Results:
 *	The state's handle; "Wiper_Start() failed" when it cannot be made.
 */
int WiperStartCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Partition *partition = HandleArgument(interp, argc, argv, 2, Partition_FromHandle);
    if (partition == nullptr) {
        return TCL_ERROR;
    }
    std::unique_ptr<WiperWorker> worker = WiperWorker::Start(*partition);
    if (!worker) {
        return FailWith(interp, "Wiper_Start() failed");
    }
    std::string handle = LiveStates().Add(std::move(worker));
    Live().handles.push_back(handle);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(handle.c_str(), -1));
    return TCL_OK;
}

/*
 * WiperNextCmd --
 *	Wiper_Next STATE: the progress the worker has reached, at once.
 * Results:
 *	The progress 0 to 99, 100 when finished, or the worker's step error.
 * Side effects:
 *	After 100 or a step error the state is released and its handle dead.
 */
int WiperNextCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    WiperWorker *worker = FindState(interp, argc, argv);
    if (worker == nullptr) {
        return TCL_ERROR;
    }
    WiperReport report = worker->Poll();
    if (report.run != WiperReport::Run::Working) {
        Release(worker);
    }
    if (report.run == WiperReport::Run::Failed) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(report.error.c_str(), -1));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(report.progress));
    return TCL_OK;
}

/*
 * WiperStatusCmd --
 *	Wiper_Status STATE: what the worker has reached, without ending the
 *	state: a dictionary of "ended" (1 once Wiper_Next would answer 100 or
 *	an error), "progress", "waited" (the milliseconds its current call to
 *	the file system has lasted, 0 between calls) and "written" (bytes of
 *	zeros).
 * Results:
 *	The dictionary.
 */
int WiperStatusCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    WiperWorker *worker = FindState(interp, argc, argv);
    if (worker == nullptr) {
        return TCL_ERROR;
    }
    WiperReport report = worker->Poll();
    Tcl_Obj *status = Tcl_NewDictObj();
    auto put = [interp, status](const char *key, Tcl_WideInt value) {
        Tcl_DictObjPut(interp, status, Tcl_NewStringObj(key, -1), Tcl_NewWideIntObj(value));
    };
    put("ended", report.run != WiperReport::Run::Working);
    put("progress", report.progress);
    put("waited", report.waitedMs);
    put("written", static_cast<Tcl_WideInt>(report.written));
    Tcl_SetObjResult(interp, status);
    return TCL_OK;
}

/*
 * WiperCancelCmd --
 *	Wiper_Cancel STATE: abandons the work, at once.
 * Results:
 *	Empty.
 * Side effects:
 *	The worker closes every wiper file (their space goes back) as soon
 *	as its file system lets it, and ends; the state is freed now.
 */
int WiperCancelCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    WiperWorker *worker = FindState(interp, argc, argv);
    if (worker == nullptr) {
        return TCL_ERROR;
    }
    Release(worker);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * Wiper_CancelStatesOf --
 *	Cancels every live preparation made from a partition of list, as
 *	Wiper_Cancel does; called when the list is closed.
 * Results:
 *	None.
 * Side effects:
 *	Their workers are cancelled and their handles die.
 */
void Wiper_CancelStatesOf(const PartitionList *list)
{
    std::vector<WiperWorker *> doomed;
    for (const std::string &handle : Live().handles) {
        WiperWorker *worker = LiveStates().Find(handle);
        if (worker != nullptr && worker->Origin() == list) {
            doomed.push_back(worker);
        }
    }
    for (WiperWorker *worker : doomed) {
        Release(worker);
    }
}
