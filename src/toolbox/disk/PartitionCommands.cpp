/*
 * PartitionCommands.cpp --
 *
 *	The partition commands and the handle tables of partition lists and
 *	their records.
 */

#include "toolbox/disk/PartitionCommands.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "lib/diagnostics/Diagnostics.h"
#include "toolbox/disk/Partition.h"
#include "toolbox/disk/PartitionClassify.h"
#include "toolbox/disk/WiperCommands.h"
#include "toolbox/scripting/CommandArgs.h"
#include "toolbox/scripting/HandleTable.h"

namespace {

/* An open list, the handles of its records in record order, and the
 * stamp of the mount table it was made from. */
struct OpenPartitionList {
    std::unique_ptr<PartitionList> list;
    std::vector<std::string> recordHandles;
    NativeMountStamp stamp;

    OpenPartitionList() = default;
    OpenPartitionList(const OpenPartitionList &) = delete;
    OpenPartitionList &operator=(const OpenPartitionList &) = delete;
    ~OpenPartitionList() { Native_EndStamp(stamp); }
};

/*
 * ListTable --
 *	The handle table of the open partition lists, made at the first use.
 * Results:
 *	The table, which owns the lists.
 */
HandleTable<OpenPartitionList> &ListTable()
{
    static HandleTable<OpenPartitionList> table("Partition_List");
    return table;
}

/* Names the records of the open lists; the lists own them. */
HandleTable<Partition, Partition *> &RecordTable()
{
    static HandleTable<Partition, Partition *> table("Partition");
    return table;
}

/* The open list that argv[1] names, for a command of two words. */
OpenPartitionList *ListArgument(Tcl_Interp *interp, int argc, const char *argv[])
{
    return HandleArgument(interp, argc, argv, 2,
                          [](const char *handle) { return ListTable().Find(handle); });
}

/*
 * ReleaseList --
 *	Ends the life of an open list: the wiper states made from its
 *	records, its records' handles, then the list.
 * Results:
 *	None.
 * Side effects:
 *	The list and its records are destroyed; the wiper states are
 *	cancelled, their space given back.
 */
void ReleaseList(OpenPartitionList *open)
{
    Wiper_CancelStatesOf(open->list.get());
    for (const Partition &record : open->list->items) {
        RecordTable().Remove(&record);
    }
    ListTable().Remove(open);
}

/*
 * OpenList --
 *	Reads the platform's mount table, builds its partition list and makes
 *	the list and its records live. The table's stamp is taken first, so
 *	that a change while it is read shows later as a change.
 * Results:
 *	The list's handle, or the empty text when no list could be built.
 * Side effects:
 *	Writes the reason of a failure to standard error. Throws
 *	std::bad_alloc with nothing made live.
 */
std::string OpenList()
{
    auto built = std::make_unique<OpenPartitionList>();
    Native_StampMountTable(built->stamp);
    std::vector<MountEntry> entries;
    if (!Native_ReadMountTable(entries)) {
        entries.clear(); /* reported as an unreadable table */
    }
    built->list = Partition_BuildList(entries);
    if (!built->list) {
        return {};
    }
    std::string handle = ListTable().Add(std::move(built));
    OpenPartitionList *open = ListTable().Find(handle);
    try {
        open->recordHandles.reserve(open->list->items.size());
        for (Partition &record : open->list->items) {
            open->recordHandles.push_back(RecordTable().Add(&record));
        }
    } catch (const std::bad_alloc &) {
        ReleaseList(open);
        throw;
    }
    return handle;
}

} // namespace

/*
 * PartitionOpenCmd --
 *	Partition_Open: reads the mounted file systems into a new list.
 * Results:
 *	The list's handle; "Partition_Open() failed" when it cannot be built.
 * Side effects:
 *	Makes the list and its records live.
 */
int PartitionOpenCmd(ClientData, Tcl_Interp *interp, int argc, const char *[])
{
    if (argc != 1) {
        return FailWith(interp, ARGS_WRONG_COUNT);
    }
    std::string handle;
    try {
        handle = OpenList();
    } catch (const std::bad_alloc &) {
        std::fputs("Partition_Open: Not enough memory\n", stderr);
    }
    if (handle.empty()) {
        return FailWith(interp, "Partition_Open() failed");
    }
    Tcl_SetResult(interp, handle.data(), TCL_VOLATILE);
    return TCL_OK;
}

/*
 * PartitionSplitCmd --
 *	Partition_Split LIST: the handles of the list's records.
 * Results:
 *	A Tcl list of record handles in record order, empty for no record.
 * Side effects:
 *	None.
 */
int PartitionSplitCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    OpenPartitionList *open = ListArgument(interp, argc, argv);
    if (!open) {
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    for (const std::string &handle : open->recordHandles) {
        Tcl_AppendElement(interp, handle.c_str());
    }
    return TCL_OK;
}

/*
 * PartitionPropCmd --
 *	Partition_Prop PARTITION: the mount point, the reason and the type
 *	name of one record.
 * Results:
 *	A Tcl list of exactly three elements; the type name is empty when
 *	the reason is not.
 * Side effects:
 *	A record whose type code has no name stops the program.
 */
int PartitionPropCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    const Partition *record = HandleArgument(interp, argc, argv, 2, Partition_FromHandle);
    if (!record) {
        return TCL_ERROR;
    }
    const char *typeName = "";
    if (record->reason[0] == '\0') {
        typeName = Partition_TypeName(record->type);
        if (!typeName) {
            std::fprintf(stderr, "Unknown type %d\n", static_cast<int>(record->type));
            ET_ASSERT(false);
        }
    }
    Tcl_ResetResult(interp);
    Tcl_AppendElement(interp, record->mountPoint);
    Tcl_AppendElement(interp, record->reason);
    Tcl_AppendElement(interp, typeName);
    return TCL_OK;
}

/*
 * PartitionChangedCmd --
 *	Partition_Changed LIST: whether the mount table has changed since the
 *	list was made, so that a new list would differ. A look costs one
 *	system call or so while nothing changes.
 * Results:
 *	"1" once the table has changed, else "0".
 * Side effects:
 *	None.
 */
int PartitionChangedCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    OpenPartitionList *open = ListArgument(interp, argc, argv);
    if (!open) {
        return TCL_ERROR;
    }
    Tcl_SetResult(interp, const_cast<char *>(Native_MountTableChanged(open->stamp) ? "1" : "0"),
                  TCL_STATIC);
    return TCL_OK;
}

/*
 * PartitionCloseCmd --
 *	Partition_Close LIST: releases a list.
 * Results:
 *	Empty.
 * Side effects:
 *	The list, its records and every handle of them become invalid; the
 *	wiper states made from its records are cancelled.
 */
int PartitionCloseCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    OpenPartitionList *open = ListArgument(interp, argc, argv);
    if (!open) {
        return TCL_ERROR;
    }
    ReleaseList(open);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

/*
 * Partition_FromHandle --
 *	The live record that a "Partition_p_0x%08X" handle names.
 * Results:
 *	The record, or nullptr for a malformed, zero or dead handle.
 * Side effects:
 *	None.
 */
Partition *Partition_FromHandle(std::string_view handle)
{
    return RecordTable().Find(handle);
}
