/*
 * DeviceCommands.cpp --
 *
 *	getDeviceList and setDeviceState.
 */

#include "toolbox/commands/DeviceCommands.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "host/HostCall.h"
#include "host/LittleEndian.h"
#include "toolbox/scripting/CommandArgs.h"

namespace {

/* Room of the device list: the result never grows to this size. */
constexpr size_t DEVICE_LIST_ROOM = 1024;

/* One device record: a name of at most 32 bytes, the id, and the
 * connected flag. */
struct DeviceRecord {
    unsigned char bytes[HOSTCALL_DEVICE_RECORD_SIZE];

    std::string Name() const
    {
        const char *name = reinterpret_cast<const char *>(bytes);
        return std::string(name, strnlen(name, HOSTCALL_DEVICE_NAME_SIZE));
    }
    int32_t Id() const
    {
        return static_cast<int32_t>(LittleEndian_Load(bytes + HOSTCALL_DEVICE_ID_OFFSET));
    }
    bool Enabled() const { return bytes[HOSTCALL_DEVICE_STATE_OFFSET] != 0; }
};

/*
 * ReadDevice --
 *	Reads the record of one device in ten 4-byte pieces.
 * Results:
 *	False as soon as a piece answers that there is no such device; else
 *	true, with the record filled.
 */
bool ReadDevice(uint32_t index, DeviceRecord &record)
{
    for (uint32_t offset = 0; offset < HOSTCALL_DEVICE_RECORD_SIZE; offset += 4) {
        uint32_t piece = 0;
        uint32_t eax = HostCall_Read(HostCommand::GetDevicePiece, (index << 16) | offset, &piece);
        if (eax == 0) {
            return false;
        }
        LittleEndian_Store(piece, record.bytes + offset);
    }
    return true;
}

/*
 * QuotedName --
 *	A device's name with a blank on each side, quoted as a list element.
 *	The host's name may hold any byte; quoting keeps it one element (for
 *	an ordinary name this is the braced form "{ name }").
 * Results:
 *	The quoted element.
 */
std::string QuotedName(const DeviceRecord &record)
{
    std::string name = " " + record.Name() + " ";
    int flags = 0;
    std::string quoted(Tcl_ScanElement(name.c_str(), &flags), '\0');
    quoted.resize(Tcl_ConvertElement(name.c_str(), quoted.data(), flags));
    return quoted;
}

/* The interpreter's record of the list it last reported as too long. */
constexpr const char OVERFLOW_KEY[] = "orlith::deviceListOverflow";

/*
 * FreeOverflowRecord --
 *	Frees an interpreter's overflow record when the interpreter goes.
 * Results:
 *	None.
 */
void FreeOverflowRecord(ClientData clientData, Tcl_Interp *)
{
    std::unique_ptr<std::string> record(static_cast<std::string *>(clientData));
}

/*
 * OverflowRecord --
 *	The interpreter's record of the too long list last reported: the
 *	devices that fitted and the record of the first that did not, or
 *	empty when the last list fitted.
 * Results:
 *	The record, made (empty) at the first use.
 * Side effects:
 *	May attach the record to the interpreter.
 */
std::string &OverflowRecord(Tcl_Interp *interp)
{
    auto *record = static_cast<std::string *>(Tcl_GetAssocData(interp, OVERFLOW_KEY, nullptr));
    if (record == nullptr) {
        auto owned = std::make_unique<std::string>();
        record = owned.get();
        Tcl_SetAssocData(interp, OVERFLOW_KEY, FreeOverflowRecord, owned.release());
    }
    return *record;
}

/*
 * NoteOverflow --
 *	Says "Too many devices" on standard output for a list that does not
 *	fit, unless that same list was the last one said so: the device
 *	poll reads the list every 2 s, and a host with too many devices
 *	would otherwise get the line 30 times a minute for as long as it
 *	runs.
 * Results:
 *	None.
 * Side effects:
 *	May write the line; keeps the list in the interpreter's record.
 */
void NoteOverflow(Tcl_Interp *interp, const std::string &listed, const DeviceRecord &first)
{
    std::string overflow = listed;
    overflow.append(reinterpret_cast<const char *>(first.bytes), sizeof first.bytes);
    std::string &record = OverflowRecord(interp);
    if (record != overflow) {
        record = std::move(overflow);
        std::fputs("Too many devices\n", stdout);
        std::fflush(stdout);
    }
}

} // namespace

/*
 * GetDeviceListCmd --
 *	getDeviceList: one list element per removable device, in the host's
 *	order; the first piece the host refuses ends the list.
 * Results:
 *	TCL_OK, or an error when the list would not fit its room (the result
 *	is then the devices listed so far).
 * Side effects:
 *	"Too many devices" on standard output for a list that does not fit,
 *	once until the list changes (NoteOverflow).
 */
int GetDeviceListCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    std::string list;
    int code = TCL_OK;
    DeviceRecord record;
    for (uint32_t index = 0; index <= 0xFFFF && ReadDevice(index, record); index++) {
        /* Each device is "{ {NAME} ID FLAG } ". The room rule of the list:
         * used + name + 30 < 1024, the quoted name standing for "{ name }". */
        std::string name = QuotedName(record);
        if (list.size() + name.size() + 26 >= DEVICE_LIST_ROOM) {
            NoteOverflow(interp, list, record);
            code = TCL_ERROR;
            break;
        }
        /* to_chars, not a printf-like formatter: every 2 s per device. */
        char id[16];
        char *idEnd = std::to_chars(id, id + sizeof id, record.Id()).ptr;
        list.append("{ ").append(name).append(" ").append(id, idEnd);
        list.append(record.Enabled() ? " 1 } " : " 0 } ");
    }
    if (code == TCL_OK) {
        OverflowRecord(interp).clear();
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(list.data(), static_cast<int>(list.size())));
    return code;
}

/*
 * SetDeviceStateCmd --
 *	setDeviceState id state: asks the host to connect (state 1) or
 *	disconnect (state 0) a device. The outcome goes into the global
 *	setDeviceStateResult ("1" done, "0" not).
 * Results:
 *	TCL_OK, empty, whatever the host answered; an error with an empty
 *	message for a wrong number of arguments, an id that does not fit in
 *	31 bits or a state other than 0 and 1 (the last two after a line on
 *	standard output).
 * Side effects:
 *	Sets setDeviceStateResult (to "0" for an id out of range, too).
 */
int SetDeviceStateCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) {
        return FailQuietly(interp);
    }
    /* Bit 31 of the call is the connect flag, so an id must fit in the 31
     * bits below it: a larger one (0x80000002, or 4294967298 cut to 32
     * bits) would name another device, and report success for it. */
    long id = AutoBaseNumber(argv[1]);
    if (id < 0 || id > 0x7FFFFFFF) {
        std::printf("Unexpected device id %s\n", argv[1]);
        std::fflush(stdout);
        Tcl_SetVar(interp, "setDeviceStateResult", "0", TCL_GLOBAL_ONLY);
        return FailQuietly(interp);
    }
    uint32_t ebx = static_cast<uint32_t>(id);
    if (strcasecmp(argv[2], "1") == 0) {
        ebx |= HOSTCALL_DEVICE_CONNECT;
    } else if (strcasecmp(argv[2], "0") != 0) {
        std::printf("Unexpected device state %s\n", argv[2]);
        std::fflush(stdout);
        return FailQuietly(interp);
    }
    uint32_t eax = HostCall_Read(HostCommand::SetDeviceState, ebx);
    Tcl_SetVar(interp, "setDeviceStateResult", eax != 0 ? "1" : "0", TCL_GLOBAL_ONLY);
    Tcl_ResetResult(interp);
    return TCL_OK;
}
