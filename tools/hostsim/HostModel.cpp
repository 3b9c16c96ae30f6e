/*
 * HostModel.cpp --
 *
 *	The simulated host's answers to host calls (HostModel.h), one handler
 *	per command found through a table.
 */

#include "HostModel.h"

#include "RegisterWords.h"

#include <cerrno>

namespace {

/* Longest clipboard text and host-copy name the host takes from a guest. */
constexpr uint32_t MAX_GUEST_CLIPBOARD = 1u << 20;
constexpr size_t MAX_COPY_NAME = 4096;

/*
 * PackPoint --
 *	Packs a position as host calls 4 and 5 carry it: x in bits 31-16, y in
 *	bits 15-0.
 * Results:
 *	The register value.
 */
uint32_t PackPoint(int16_t x, int16_t y)
{
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}

/*
 * FormName --
 *	Names an access form for log lines.
 * Results:
 *	The name.
 */
const char *FormName(HostAccess form)
{
    switch (form) {
    case HostAccess::Write: return "write";
    case HostAccess::Read: return "read";
    case HostAccess::Block: return "register-block";
    }
    return "unknown";
}

} // namespace

/*
 * HostModel::FindCommand --
 *	Looks up a command number in the table of handlers.
 * Results:
 *	The entry, or nullptr for a number the host does not know.
 */
const HostModel::CommandEntry *HostModel::FindCommand(uint32_t command)
{
    static const CommandEntry table[] = {
        {HostCommand::GetPointer, true, &HostModel::GetPointer},
        {HostCommand::SetPointer, false, &HostModel::SetPointer},
        {HostCommand::GetClipboardLength, true, &HostModel::GetClipboardLength},
        {HostCommand::GetClipboardPiece, true, &HostModel::GetClipboardPiece},
        {HostCommand::SetClipboardLength, false, &HostModel::SetClipboardLength},
        {HostCommand::SetClipboardPiece, false, &HostModel::SetClipboardPiece},
        {HostCommand::GetVersion, true, &HostModel::GetVersion},
        {HostCommand::GetDevicePiece, true, &HostModel::GetDevicePiece},
        {HostCommand::SetDeviceState, true, &HostModel::SetDeviceState},
        {HostCommand::GetOptions, true, &HostModel::GetOptions},
        {HostCommand::SetOptions, false, &HostModel::SetGuestOptions},
        {HostCommand::HostCopy, true, &HostModel::HostCopy},
        {HostCommand::Message, true, &HostModel::Message},
    };
    for (const CommandEntry &entry : table) {
        if (static_cast<uint32_t>(entry.command) == command) {
            return &entry;
        }
    }
    return nullptr;
}

/*
 * HostModel::Handle --
 *	Applies one host call, registers as the port sees them.
 * Results:
 *	None; regs holds the registers as the host leaves them.
 * Side effects:
 *	Counts the call; changes the host's state as the command does; may
 *	log a line.
 */
void HostModel::Handle(HostAccess form, HostRegisters &regs)
{
    uint32_t command = regs.ecx & 0xFFFFu;
    calls_[command]++;
    bool input = form != HostAccess::Write;

    std::string problem;
    const CommandEntry *entry = nullptr;
    if (regs.eax != HOSTCALL_MAGIC) {
        problem = "wrong magic " + Hex32(regs.eax);
    } else if ((regs.edx & 0xFFFFu) != HOSTCALL_PORT) {
        problem = "wrong port " + Hex32(regs.edx & 0xFFFFu);
    } else if ((entry = FindCommand(command)) == nullptr) {
        problem = "unknown command";
    } else if (entry->input != input) {
        problem = std::string("wrong access form (") + FormName(form) + ")";
    }
    if (!problem.empty()) {
        Log("host call " + std::to_string(command) + " ignored: " + problem);
        if (input) {
            regs.eax = HOSTCALL_FAILED;
        }
        return;
    }
    (this->*entry->handler)(regs);
}

/*
 * HostModel::SetLog --
 *	Sends the log lines of the model and its channels to log.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the earlier sink.
 */
void HostModel::SetLog(HostLog log)
{
    log_ = log;
    channels_.SetLog(std::move(log));
}

/*
 * HostModel::Log --
 *	Writes one line to the log sink, if there is one.
 * Results:
 *	None.
 * Side effects:
 *	Whatever the sink does.
 */
void HostModel::Log(std::string_view line) const
{
    if (log_) {
        log_(line);
    }
}

/*
 * HostModel::GetVersion --
 *	Command 10: the interface version.
 * Results:
 *	EAX = version and EBX = magic; or EAX = 0xFFFFFFFF, EBX = 0 when the
 *	host plays a machine without a hypervisor.
 */
void HostModel::GetVersion(HostRegisters &regs)
{
    if (version_) {
        regs.eax = *version_;
        regs.ebx = HOSTCALL_MAGIC;
    } else {
        regs.eax = HOSTCALL_FAILED;
        regs.ebx = 0;
    }
}

/*
 * HostModel::GrabPointer --
 *	The pointer is handed to the guest, entering at "at".
 * Results:
 *	None.
 * Side effects:
 *	Command 4 answers the position from now on.
 */
void HostModel::GrabPointer(HostPoint at)
{
    grabbed_ = true;
    pointer_ = at;
}

/*
 * HostModel::GetPointer --
 *	Command 4: where the host pointer is.
 * Results:
 *	EAX = x in bits 31-16, y in bits 15-0; (-100, -100) while the pointer
 *	is not grabbed.
 */
void HostModel::GetPointer(HostRegisters &regs)
{
    if (grabbed_) {
        regs.eax = PackPoint(pointer_.x, pointer_.y);
    } else {
        regs.eax = PackPoint(HOSTCALL_POINTER_UNGRABBED, HOSTCALL_POINTER_UNGRABBED);
    }
}

/*
 * HostModel::SetPointer --
 *	Command 5: the guest reports its pointer, x in EBX bits 31-16, y in
 *	bits 15-0.
 * Results:
 *	None.
 * Side effects:
 *	Records the position and moves the host pointer there, as a host does
 *	so that the pointer leaves the machine where the guest's one was.
 */
void HostModel::SetPointer(HostRegisters &regs)
{
    HostPoint at{static_cast<int16_t>(regs.ebx >> 16), static_cast<int16_t>(regs.ebx & 0xFFFFu)};
    guestPointer_ = at;
    pointer_ = at;
}

/*
 * HostModel::SetClipboard --
 *	Sets what the host clipboard holds: text, none or unknown.
 * Results:
 *	None.
 * Side effects:
 *	The next piece read is the first of the new text.
 */
void HostModel::SetClipboard(ClipboardState state, std::string_view text)
{
    clipboardState_ = state;
    clipboard_ = state == ClipboardState::Text ? std::string(text) : std::string();
    clipboardOffset_ = 0;
}

/*
 * HostModel::GetClipboardLength --
 *	Command 6: the length of the host text.
 * Results:
 *	EAX = the length, -2 (none) or -1 (unknown).
 * Side effects:
 *	The next piece is the text's first.
 */
void HostModel::GetClipboardLength(HostRegisters &regs)
{
    clipboardOffset_ = 0;
    switch (clipboardState_) {
    case ClipboardState::Text: regs.eax = static_cast<uint32_t>(clipboard_.size()); break;
    case ClipboardState::None: regs.eax = static_cast<uint32_t>(-2); break;
    case ClipboardState::Unknown: regs.eax = static_cast<uint32_t>(-1); break;
    }
}

/*
 * HostModel::GetClipboardPiece --
 *	Command 7: the next 4 bytes of the host text.
 * Results:
 *	EAX = the bytes, first byte lowest; zero past the end.
 * Side effects:
 *	Moves on by four bytes.
 */
void HostModel::GetClipboardPiece(HostRegisters &regs)
{
    regs.eax = TextPiece(clipboard_, clipboardOffset_);
    if (clipboardOffset_ < clipboard_.size()) {
        clipboardOffset_ += 4;
    }
}

/*
 * HostModel::SetClipboardLength --
 *	Command 8: the guest starts sending a text of EBX bytes.
 * Results:
 *	None.
 * Side effects:
 *	Starts the recorded guest text afresh.
 */
void HostModel::SetClipboardLength(HostRegisters &regs)
{
    guestClipboardLength_ = regs.ebx;
    if (guestClipboardLength_ > MAX_GUEST_CLIPBOARD) {
        Log("clipboard length " + std::to_string(regs.ebx) + " from the guest cut to " +
            std::to_string(MAX_GUEST_CLIPBOARD));
        guestClipboardLength_ = MAX_GUEST_CLIPBOARD;
    }
    guestClipboard_ = std::string();
}

/*
 * HostModel::SetClipboardPiece --
 *	Command 9: the next 4 bytes of the guest's text in EBX.
 * Results:
 *	None.
 * Side effects:
 *	Appends the bytes still due; a piece beyond the length is logged.
 */
void HostModel::SetClipboardPiece(HostRegisters &regs)
{
    if (!guestClipboard_ || guestClipboard_->size() >= guestClipboardLength_) {
        Log("clipboard piece " + Hex32(regs.ebx) + " beyond the length the guest announced");
        return;
    }
    size_t left = guestClipboardLength_ - guestClipboard_->size();
    char piece[4];
    LittleEndian_Store(regs.ebx, piece);
    guestClipboard_->append(piece, left < 4 ? left : 4);
}

/*
 * HostModel::AddDevice --
 *	Adds a device after those already there. A host that breaks the
 *	rules may list an id twice (sameIdAllowed); requests for the id
 *	then go to its first device.
 * Results:
 *	True; false with error set when the name is longer than 32 bytes or
 *	the id is taken and sameIdAllowed is false.
 * Side effects:
 *	Appends the device to the list.
 */
bool HostModel::AddDevice(std::string_view name, int32_t id, bool enabled, std::string &error,
                          bool sameIdAllowed)
{
    if (name.size() > HOSTCALL_DEVICE_NAME_SIZE) {
        error = "device name longer than " + std::to_string(HOSTCALL_DEVICE_NAME_SIZE) + " bytes";
        return false;
    }
    if (!sameIdAllowed && FindDevice(id) != nullptr) {
        error = "device id " + std::to_string(id) + " already in use";
        return false;
    }
    devices_.push_back(HostDevice{std::string(name), id, enabled, false});
    return true;
}

/*
 * HostModel::SetDeviceEnabled --
 *	Connects or disconnects a device, as the host user would.
 * Results:
 *	False when no device has the id.
 * Side effects:
 *	Sets the state of the id's first device.
 */
bool HostModel::SetDeviceEnabled(int32_t id, bool enabled)
{
    HostDevice *device = FindDevice(id);
    if (device == nullptr) {
        return false;
    }
    device->enabled = enabled;
    return true;
}

/*
 * HostModel::RefuseDevice --
 *	Makes the host refuse the guest's requests for a device.
 * Results:
 *	False when no device has the id.
 * Side effects:
 *	Command 12 answers 0 for it from now on.
 */
bool HostModel::RefuseDevice(int32_t id)
{
    HostDevice *device = FindDevice(id);
    if (device == nullptr) {
        return false;
    }
    device->refused = true;
    return true;
}

/*
 * HostModel::FindDevice --
 *	Looks up the first device with the id.
 * Results:
 *	The device, or nullptr.
 */
HostDevice *HostModel::FindDevice(int32_t id)
{
    for (HostDevice &device : devices_) {
        if (device.id == id) {
            return &device;
        }
    }
    return nullptr;
}

/*
 * HostModel::GetDevicePiece --
 *	Command 11: 4 bytes of a device record, EBX = index << 16 | offset.
 * Results:
 *	EAX = 1 and EBX = the bytes when the device exists and the offset is
 *	one of 0, 4 .. 36; else EAX = 0.
 * Side effects:
 *	A bad offset is logged.
 */
void HostModel::GetDevicePiece(HostRegisters &regs)
{
    uint32_t index = regs.ebx >> 16;
    uint32_t offset = regs.ebx & 0xFFFFu;
    if (index >= devices_.size()) {
        regs.eax = 0;
        return;
    }
    if (offset % 4 != 0 || offset >= HOSTCALL_DEVICE_RECORD_SIZE) {
        Log("device piece at bad offset " + std::to_string(offset));
        regs.eax = 0;
        return;
    }
    const HostDevice &device = devices_[index];
    std::string record(HOSTCALL_DEVICE_RECORD_SIZE, '\0');
    record.replace(0, device.name.size(), device.name);
    LittleEndian_Store(static_cast<uint32_t>(device.id), &record[HOSTCALL_DEVICE_ID_OFFSET]);
    record[HOSTCALL_DEVICE_STATE_OFFSET] = device.enabled ? 1 : 0;
    regs.eax = 1;
    regs.ebx = TextPiece(record, offset);
}

/*
 * HostModel::SetDeviceState --
 *	Command 12: connect (EBX bit 31 set) or disconnect the device whose id
 *	is in EBX bits 30-0.
 * Results:
 *	EAX = 1 when done; 0 for an unknown or refused id.
 * Side effects:
 *	Sets the device's state.
 */
void HostModel::SetDeviceState(HostRegisters &regs)
{
    int32_t id = static_cast<int32_t>(regs.ebx & ~HOSTCALL_DEVICE_CONNECT);
    HostDevice *device = FindDevice(id);
    if (device == nullptr || device->refused) {
        regs.eax = 0;
        return;
    }
    device->enabled = (regs.ebx & HOSTCALL_DEVICE_CONNECT) != 0;
    regs.eax = 1;
}

/*
 * HostModel::GetOptions --
 *	Command 13: the option bits the host reports.
 * Results:
 *	EAX = the bits.
 */
void HostModel::GetOptions(HostRegisters &regs)
{
    regs.eax = options_;
}

/*
 * HostModel::SetGuestOptions --
 *	Command 14: the option bits the guest asks for, in EBX.
 * Results:
 *	None.
 * Side effects:
 *	Records them.
 */
void HostModel::SetGuestOptions(HostRegisters &regs)
{
    guestOptions_ = regs.ebx;
}

/*
 * HostModel::SetHostCopyData --
 *	Makes NAME available to host copy with the given bytes.
 * Results:
 *	None.
 * Side effects:
 *	Replaces an earlier file or error of that name.
 */
void HostModel::SetHostCopyData(std::string name, std::string data)
{
    copyFiles_[std::move(name)] = CopyFile{std::move(data), 0};
}

/*
 * HostModel::SetHostCopyError --
 *	Makes a host copy of NAME fail with the error number.
 * Results:
 *	None.
 * Side effects:
 *	Replaces an earlier file or error of that name.
 */
void HostModel::SetHostCopyError(std::string name, int error)
{
    copyFiles_[std::move(name)] = CopyFile{std::string(), error};
}

/*
 * HostModel::HostCopy --
 *	Command 21, one step of a host copy: EBX = 0xFF starts it, then come
 *	the name's bytes (sign-extended) and its terminating zero, then data
 *	calls with EBX = 0.
 * Results:
 *	EAX = 0 for the start and name steps; then 4 data bytes per call,
 *	first byte lowest; -29 at the end; -errno for a failing or unknown
 *	file; -EINVAL for a step out of order.
 * Side effects:
 *	Advances the transfer; logs steps out of order.
 */
void HostModel::HostCopy(HostRegisters &regs)
{
    uint32_t value = regs.ebx;
    if (value == HOSTCALL_HOSTCOPY_START) {
        copyPhase_ = CopyPhase::Name;
        copyName_.clear();
        regs.eax = 0;
        return;
    }
    bool nameByte = (value >= 1 && value <= 0x7F) || value >= 0xFFFFFF80u;
    switch (copyPhase_) {
    case CopyPhase::Name:
        if (value == 0) {
            auto found = copyFiles_.find(copyName_);
            copyFile_ = found != copyFiles_.end() ? found->second : CopyFile{std::string(), ENOENT};
            copyOffset_ = 0;
            copyPhase_ = CopyPhase::Data;
            regs.eax = 0;
            return;
        }
        if (nameByte && copyName_.size() < MAX_COPY_NAME) {
            copyName_ += static_cast<char>(value & 0xFF);
            regs.eax = 0;
            return;
        }
        break;
    case CopyPhase::Data:
        if (value != 0) {
            break;
        }
        if (copyFile_.error != 0) {
            copyFinal_ = static_cast<uint32_t>(-copyFile_.error);
        } else if (copyOffset_ < copyFile_.data.size()) {
            regs.eax = TextPiece(copyFile_.data, copyOffset_);
            copyOffset_ += 4;
            return;
        } else {
            copyFinal_ = static_cast<uint32_t>(HOSTCALL_HOSTCOPY_END);
        }
        copyPhase_ = CopyPhase::Done;
        regs.eax = copyFinal_;
        return;
    case CopyPhase::Done:
        if (value == 0) {
            regs.eax = copyFinal_;
            return;
        }
        break;
    case CopyPhase::Idle: break;
    }
    Log("host copy step " + Hex32(value) + " out of order");
    copyPhase_ = CopyPhase::Idle;
    regs.eax = static_cast<uint32_t>(-EINVAL);
}

/*
 * HostModel::Message --
 *	Command 30: one message channel step (HostChannels).
 * Results:
 *	None; the answer is in regs.
 * Side effects:
 *	Those of HostChannels::Handle.
 */
void HostModel::Message(HostRegisters &regs)
{
    channels_.Handle(regs);
}
