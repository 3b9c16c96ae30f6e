/*
 * AfterCommand.cpp --
 *
 *	The "after" command (AfterCommand.h): Tcl 8.6's behaviour, checked by
 *	tests/script/after.test, which Tcl's own command passes too
 *	(tclsh8.6 tests/script/after.test).
 */

#include "embed/AfterCommand.h"

#include <tclInt.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

struct AfterAssocData;

/* One pending event: a timer (token set) or an idle call (token null). */
struct AfterInfo {
    AfterAssocData *assocPtr;
    Tcl_Obj *commandPtr; /* the script, one reference held */
    int id;              /* the N of "after#N" */
    Tcl_TimerToken token;
    AfterInfo *nextPtr;
};

/* An interpreter's pending events, the newest first, as Tcl lists them. */
struct AfterAssocData {
    Tcl_Interp *interp;
    AfterInfo *firstAfterPtr;
};

constexpr const char *ASSOC_KEY = "orlithAfter";

/* The next id, counted per thread as Tcl counts its own. */
thread_local int nextAfterId = 0;

/* Tcl's own command, which keeps the pause ("after ms"). */
Tcl_ObjCmdProc *tclAfterProc = nullptr;
ClientData tclAfterClientData = nullptr;

const char *const afterSubCmds[] = {"cancel", "idle", "info", nullptr};
enum AfterSubCmd { AFTER_CANCEL, AFTER_IDLE, AFTER_INFO };

/*
 * The id "after#N" of an event, as an object that holds N and makes its
 * text only when something reads it. The polls of the toolbox drop the
 * id of every timer they set, several hundred a minute: formatting each
 * with a printf-like formatter was the larger part of the command's
 * cost. Tcl copies the number when the object is duplicated; nothing
 * needs freeing.
 */
void UpdateIdString(Tcl_Obj *objPtr);

const Tcl_ObjType afterIdType = {
    "orlithAfterId",
    nullptr /* free */,
    nullptr /* dup: copy */,
    UpdateIdString,
    nullptr /* no conversion from text: an id read as text is parsed */,
};

/*
 * UpdateIdString --
 *	Makes the text "after#N" of an id object.
 * Results:
 *	None.
 */
void UpdateIdString(Tcl_Obj *objPtr)
{
    char text[32] = "after#";
    char *end = std::to_chars(text + 6, text + sizeof text, objPtr->internalRep.longValue).ptr;
    auto length = static_cast<size_t>(end - text);
    objPtr->bytes = static_cast<char *>(ckalloc(length + 1));
    std::memcpy(objPtr->bytes, text, length);
    objPtr->bytes[length] = '\0';
    objPtr->length = static_cast<int>(length);
}

/*
 * NewIdObj --
 *	The id "after#N" of an event.
 * Results:
 *	A new object without references and, so far, without text.
 */
Tcl_Obj *NewIdObj(int id)
{
    Tcl_Obj *objPtr = Tcl_NewObj();
    Tcl_InvalidateStringRep(objPtr);
    objPtr->internalRep.longValue = id;
    objPtr->typePtr = &afterIdType;
    return objPtr;
}

/*
 * Unlink --
 *	Takes an event out of its interpreter's list.
 * Results:
 *	None.
 */
void Unlink(AfterInfo *afterPtr)
{
    AfterInfo **linkPtr = &afterPtr->assocPtr->firstAfterPtr;
    while (*linkPtr != nullptr && *linkPtr != afterPtr) {
        linkPtr = &(*linkPtr)->nextPtr;
    }
    if (*linkPtr != nullptr) {
        *linkPtr = afterPtr->nextPtr;
    }
}

/*
 * FreeAfter --
 *	Unlinks an event and frees it; its timer or idle call must be gone.
 * Results:
 *	None.
 */
void FreeAfter(AfterInfo *afterPtr)
{
    Unlink(afterPtr);
    Tcl_DecrRefCount(afterPtr->commandPtr);
    ckfree(afterPtr);
}

/*
 * AfterProc --
 *	Runs an event's script at the global level; an error goes to the
 *	background error handler with "("after" script)" in errorInfo.
 * Results:
 *	None.
 * Side effects:
 *	Whatever the script does; the event is freed. It leaves the list
 *	before the script runs, so that the script cannot cancel it.
 */
void AfterProc(ClientData clientData)
{
    auto *afterPtr = static_cast<AfterInfo *>(clientData);
    Unlink(afterPtr);
    Tcl_Interp *interp = afterPtr->assocPtr->interp;
    Tcl_Preserve(interp);
    int result = Tcl_EvalObjEx(interp, afterPtr->commandPtr, TCL_EVAL_GLOBAL);
    if (result != TCL_OK) {
        Tcl_AddErrorInfo(interp, "\n    (\"after\" script)");
        Tcl_BackgroundException(interp, result);
    }
    Tcl_Release(interp);
    Tcl_DecrRefCount(afterPtr->commandPtr);
    ckfree(afterPtr);
}

/*
 * AfterCleanupProc --
 *	The interpreter goes away: cancels and frees its events.
 * Results:
 *	None.
 */
void AfterCleanupProc(ClientData clientData, Tcl_Interp *)
{
    auto *assocPtr = static_cast<AfterAssocData *>(clientData);
    while (AfterInfo *afterPtr = assocPtr->firstAfterPtr) {
        if (afterPtr->token != nullptr) {
            Tcl_DeleteTimerHandler(afterPtr->token);
        } else {
            Tcl_CancelIdleCall(AfterProc, afterPtr);
        }
        FreeAfter(afterPtr);
    }
    ckfree(assocPtr);
}

/*
 * AssocData --
 *	The interpreter's list of events, made at the first use.
 */
AfterAssocData *AssocData(Tcl_Interp *interp)
{
    auto *assocPtr = static_cast<AfterAssocData *>(Tcl_GetAssocData(interp, ASSOC_KEY, nullptr));
    if (assocPtr == nullptr) {
        assocPtr = static_cast<AfterAssocData *>(ckalloc(sizeof(AfterAssocData)));
        assocPtr->interp = interp;
        assocPtr->firstAfterPtr = nullptr;
        Tcl_SetAssocData(interp, ASSOC_KEY, AfterCleanupProc, assocPtr);
    }
    return assocPtr;
}

/*
 * FindEvent --
 *	The pending event with the id N.
 * Results:
 *	The event, or nullptr.
 */
AfterInfo *FindEvent(AfterAssocData *assocPtr, unsigned long id)
{
    for (AfterInfo *afterPtr = assocPtr->firstAfterPtr; afterPtr != nullptr;
         afterPtr = afterPtr->nextPtr) {
        if (static_cast<unsigned long>(afterPtr->id) == id) {
            return afterPtr;
        }
    }
    return nullptr;
}

/*
 * GetAfterEvent --
 *	The event whose id is the text of idPtr.
 * Results:
 *	The event, or nullptr when the text is no "after#N" of a pending one.
 */
AfterInfo *GetAfterEvent(AfterAssocData *assocPtr, Tcl_Obj *idPtr)
{
    if (idPtr->typePtr == &afterIdType) {
        return FindEvent(assocPtr, static_cast<unsigned long>(idPtr->internalRep.longValue));
    }
    const char *text = Tcl_GetString(idPtr);
    if (std::strncmp(text, "after#", 6) != 0) {
        return nullptr;
    }
    text += 6;
    char *end;
    unsigned long id = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0') {
        return nullptr;
    }
    return FindEvent(assocPtr, id);
}

/*
 * NewEvent --
 *	Makes an event of the scripts objv[0 .. objc-1] (concatenated when
 *	more than one) and puts it first in the list.
 * Results:
 *	The event, with no timer or idle call yet.
 */
AfterInfo *NewEvent(AfterAssocData *assocPtr, int objc, Tcl_Obj *const objv[])
{
    auto *afterPtr = static_cast<AfterInfo *>(ckalloc(sizeof(AfterInfo)));
    afterPtr->assocPtr = assocPtr;
    afterPtr->commandPtr = objc == 1 ? objv[0] : Tcl_ConcatObj(objc, objv);
    Tcl_IncrRefCount(afterPtr->commandPtr);
    afterPtr->id = nextAfterId++;
    afterPtr->token = nullptr;
    afterPtr->nextPtr = assocPtr->firstAfterPtr;
    assocPtr->firstAfterPtr = afterPtr;
    return afterPtr;
}

/*
 * IsInteger --
 *	Whether an object already holds an integer, which must not be read as
 *	a subcommand's name (that would lose its integer form).
 */
bool IsInteger(Tcl_Obj *objPtr)
{
    static const Tcl_ObjType *const intType = Tcl_GetObjType("int");
    static const Tcl_ObjType *const wideIntType = Tcl_GetObjType("wideInt");
    static const Tcl_ObjType *const bignumType = Tcl_GetObjType("bignum");
    const Tcl_ObjType *type = objPtr->typePtr;
    return type != nullptr && (type == intType || type == wideIntType || type == bignumType);
}

/*
 * AfterTimer --
 *	"after ms script ?script ...?": an event ms milliseconds from now (a
 *	negative ms is 0).
 * Results:
 *	TCL_OK with the event's id.
 */
int AfterTimer(Tcl_Interp *interp, AfterAssocData *assocPtr, Tcl_WideInt ms, int objc,
               Tcl_Obj *const objv[])
{
    if (ms < 0) {
        ms = 0;
    }
    AfterInfo *afterPtr = NewEvent(assocPtr, objc, objv);
    Tcl_Time wakeup;
    Tcl_GetTime(&wakeup);
    wakeup.sec += static_cast<long>(ms / 1000);
    wakeup.usec += static_cast<long>(ms % 1000) * 1000;
    if (wakeup.usec > 1000000) {
        wakeup.sec++;
        wakeup.usec -= 1000000;
    }
    afterPtr->token = TclCreateAbsoluteTimerHandler(&wakeup, AfterProc, afterPtr);
    Tcl_SetObjResult(interp, NewIdObj(afterPtr->id));
    return TCL_OK;
}

/*
 * AfterCancel --
 *	"after cancel id|script ?script ...?": cancels the newest event with
 *	exactly that script, else the event with that id; nothing when there
 *	is neither.
 * Results:
 *	TCL_OK, empty.
 */
int AfterCancel(AfterAssocData *assocPtr, int objc, Tcl_Obj *const objv[])
{
    Tcl_Obj *commandPtr = objc == 1 ? objv[0] : Tcl_ConcatObj(objc, objv);
    Tcl_IncrRefCount(commandPtr);
    int length;
    const char *command = Tcl_GetStringFromObj(commandPtr, &length);
    AfterInfo *afterPtr = assocPtr->firstAfterPtr;
    for (; afterPtr != nullptr; afterPtr = afterPtr->nextPtr) {
        int otherLength;
        const char *other = Tcl_GetStringFromObj(afterPtr->commandPtr, &otherLength);
        if (length == otherLength && std::memcmp(command, other, length) == 0) {
            break;
        }
    }
    if (afterPtr == nullptr) {
        afterPtr = GetAfterEvent(assocPtr, commandPtr);
    }
    Tcl_DecrRefCount(commandPtr);
    if (afterPtr != nullptr) {
        if (afterPtr->token != nullptr) {
            Tcl_DeleteTimerHandler(afterPtr->token);
        } else {
            Tcl_CancelIdleCall(AfterProc, afterPtr);
        }
        FreeAfter(afterPtr);
    }
    return TCL_OK;
}

/*
 * AfterInfoCmd --
 *	"after info ?id?": the ids of all pending events, newest first, or
 *	one event's script and kind ("timer" or "idle").
 * Results:
 *	TCL_OK with the list; an error for an id that is not pending.
 */
int AfterInfoCmd(Tcl_Interp *interp, AfterAssocData *assocPtr, int objc, Tcl_Obj *const objv[])
{
    if (objc == 2) {
        Tcl_Obj *resultPtr = Tcl_NewObj();
        for (AfterInfo *afterPtr = assocPtr->firstAfterPtr; afterPtr != nullptr;
             afterPtr = afterPtr->nextPtr) {
            Tcl_ListObjAppendElement(nullptr, resultPtr, NewIdObj(afterPtr->id));
        }
        Tcl_SetObjResult(interp, resultPtr);
        return TCL_OK;
    }
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 2, objv, "?id?");
        return TCL_ERROR;
    }
    AfterInfo *afterPtr = GetAfterEvent(assocPtr, objv[2]);
    if (afterPtr == nullptr) {
        const char *event = Tcl_GetString(objv[2]);
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("event \"%s\" doesn't exist", event));
        Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "EVENT", event, nullptr);
        return TCL_ERROR;
    }
    Tcl_Obj *resultPtr = Tcl_NewObj();
    Tcl_ListObjAppendElement(interp, resultPtr, afterPtr->commandPtr);
    Tcl_ListObjAppendElement(interp, resultPtr,
                             Tcl_NewStringObj(afterPtr->token == nullptr ? "idle" : "timer", -1));
    Tcl_SetObjResult(interp, resultPtr);
    return TCL_OK;
}

/*
 * AfterCmd --
 *	The "after" command.
 * Results:
 *	A standard Tcl result; the messages are Tcl's.
 * Side effects:
 *	Creates, cancels or waits for events.
 */
int AfterCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return TCL_ERROR;
    }
    int index = -1;
    Tcl_WideInt ms = 0;
    if (IsInteger(objv[1]) ||
        Tcl_GetIndexFromObj(nullptr, objv[1], afterSubCmds, "", 0, &index) != TCL_OK) {
        index = -1;
        if (Tcl_GetWideIntFromObj(nullptr, objv[1], &ms) != TCL_OK) {
            const char *arg = Tcl_GetString(objv[1]);
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad argument \"%s\": must be"
                                                   " cancel, idle, info, or an integer",
                                                   arg));
            Tcl_SetErrorCode(interp, "TCL", "LOOKUP", "INDEX", "argument", arg, nullptr);
            return TCL_ERROR;
        }
    }
    if (index == -1 && objc == 2) {
        return tclAfterProc(tclAfterClientData, interp, objc, objv);
    }
    AfterAssocData *assocPtr = AssocData(interp);
    switch (index) {
    case -1: return AfterTimer(interp, assocPtr, ms, objc - 2, objv + 2);
    case AFTER_CANCEL:
        if (objc < 3) {
            Tcl_WrongNumArgs(interp, 2, objv, "id|command");
            return TCL_ERROR;
        }
        return AfterCancel(assocPtr, objc - 2, objv + 2);
    case AFTER_IDLE: {
        if (objc < 3) {
            Tcl_WrongNumArgs(interp, 2, objv, "script ?script ...?");
            return TCL_ERROR;
        }
        AfterInfo *afterPtr = NewEvent(assocPtr, objc - 2, objv + 2);
        Tcl_DoWhenIdle(AfterProc, afterPtr);
        Tcl_SetObjResult(interp, NewIdObj(afterPtr->id));
        return TCL_OK;
    }
    case AFTER_INFO: return AfterInfoCmd(interp, assocPtr, objc, objv);
    }
    return TCL_ERROR;
}

} // namespace

/*
 * AfterCommand_Install --
 *	Puts AfterCmd in place of Tcl's "after" in interp, keeping Tcl's
 *	for the pause.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the command; events that Tcl's own command made before are
 *	no longer listed by "after info".
 */
void AfterCommand_Install(Tcl_Interp *interp)
{
    Tcl_CmdInfo info;
    if (tclAfterProc == nullptr && Tcl_GetCommandInfo(interp, "after", &info) != 0 &&
        info.isNativeObjectProc) {
        tclAfterProc = info.objProc;
        tclAfterClientData = info.objClientData;
    }
    if (tclAfterProc != nullptr) {
        Tcl_CreateObjCommand(interp, "after", AfterCmd, nullptr, nullptr);
    }
}
