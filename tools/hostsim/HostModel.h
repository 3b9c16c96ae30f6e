/*
 * HostModel.h --
 *
 *	The simulated host: what a hypervisor answers to the guest's host
 *	calls, as a plain class without I/O. Handle applies one host call; the
 *	other members read and set the state that orlith-hostctl's commands
 *	(HostControl.h) reach. Unit tests drive it directly, orlith-hostsim
 *	serves it over a socket.
 *
 *	What it answers, by command:
 *	- 10 get version: EAX = the version (6 unless set), EBX = the magic; with
 *	  no version set, EAX = 0xFFFFFFFF and EBX = 0, as if no hypervisor.
 *	- 4/5 pointer: x = -100 (and y = -100) while not grabbed; a position the
 *	  guest sets is recorded and becomes the host pointer's position.
 *	- 6-9 clipboard: the host text (or -2 "none", -1 "unknown") in 4-byte
 *	  pieces, the read restarting at every length call; the guest's text is
 *	  recorded apart and does not replace the host text.
 *	- 11/12 devices: 40-byte records (name, id, enabled byte) in pieces; a
 *	  connect or disconnect request sets the device's state and answers 1,
 *	  or 0 for an unknown or refused id.
 *	- 13/14 options: the bits set by the control; the bits the guest sets
 *	  are recorded apart and do not change what is reported.
 *	- 21 host copy: start mark, name bytes, terminating zero, then data in
 *	  4-byte pieces, -29 at the end, or -errno for a file set to fail
 *	  (-ENOENT for a name never set).
 *	- 30 message: HostChannels.h.
 *
 *	Every host call is counted by command number. A call with the wrong
 *	magic or port, an unknown command, or the wrong access form for its
 *	command is logged and answered with EAX = 0xFFFFFFFF (a write-form call
 *	is just ignored); nothing a guest sends makes Handle fail.
 *
 *	The read and register-block forms are answered alike, and must stay
 *	so: at a real port both are the same "in", and orlith-porttrap, which
 *	serves a program's port accesses from this model, cannot tell them
 *	apart and sends both as the read form.
 */

#ifndef ORLITH_HOSTSIM_HOSTMODEL_H
#define ORLITH_HOSTSIM_HOSTMODEL_H

#include "HostChannels.h"
#include "host/HostCall.h"
#include "host/HostCallConstants.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/* A pointer position, as host calls 4 and 5 carry it. */
struct HostPoint {
    int16_t x, y;
    bool operator==(const HostPoint &) const = default;
};

/* What get clipboard length answers. */
enum class ClipboardState {
    Text,    /* the length of the host text */
    None,    /* -2 */
    Unknown, /* -1 */
};

/* A removable device of the virtual machine. */
struct HostDevice {
    std::string name; /* at most 32 bytes */
    int32_t id;
    bool enabled;
    bool refused; /* connect and disconnect requests answer 0 */
};

class HostModel {
public:
    HostModel() = default;

    /* Applies one host call, registers as the port sees them. */
    void Handle(HostAccess form, HostRegisters &regs);

    /*
     * AsBackend --
     *	The model as an in-process back end of the host-call module, so
     *	guest code runs against it without a socket:
     *	    ScopedHostBackend seam(model.AsBackend());
     * Results:
     *	A handler that refers to this model, which must outlive its use.
     */
    HostCallHandler AsBackend()
    {
        return [this](HostAccess form, HostRegisters &regs) { Handle(form, regs); };
    }

    /* Where protocol violations and notable events are reported. */
    void SetLog(HostLog log);

    /* The interface version get version answers; none: no hypervisor. */
    void SetVersion(std::optional<uint32_t> version) { version_ = version; }

    /* The host pointer handed to the guest where it enters; and taken back. */
    void GrabPointer(HostPoint at);
    void ReleasePointer() { grabbed_ = false; }
    /* The position the guest last set with command 5, if any. */
    std::optional<HostPoint> GuestPointer() const { return guestPointer_; }

    /* What the host clipboard holds: text, none or unknown. */
    void SetClipboard(ClipboardState state, std::string_view text = {});
    /* The text the guest last sent with commands 8 and 9 (the bytes that
     * arrived so far), if it ever sent a length. */
    std::optional<std::string> GuestClipboard() const { return guestClipboard_; }

    /* Adds a device after those already there. */
    bool AddDevice(std::string_view name, int32_t id, bool enabled, std::string &error,
                   bool sameIdAllowed = false);
    /* Connect or disconnect, or refuse the guest's requests for, a device
     * by id; false when there is none. */
    bool SetDeviceEnabled(int32_t id, bool enabled);
    bool RefuseDevice(int32_t id);
    const std::vector<HostDevice> &Devices() const { return devices_; }

    /* The option bits get options answers. */
    void SetOptions(uint32_t bits) { options_ = bits; }
    /* The bits the guest last set with command 14, if any. */
    std::optional<uint32_t> GuestOptions() const { return guestOptions_; }

    /* The file name gives to host copy: its bytes, or the error number
     * the copy fails with. */
    void SetHostCopyData(std::string name, std::string data);
    void SetHostCopyError(std::string name, int error);

    HostChannels &Channels() { return channels_; }
    const HostChannels &Channels() const { return channels_; }

    /* Host calls seen, by command number (ECX bits 15-0). */
    const std::map<uint32_t, uint64_t> &Calls() const { return calls_; }

private:
    using Handler = void (HostModel::*)(HostRegisters &);
    struct CommandEntry {
        HostCommand command;
        bool input; /* read or block form ("in"), else write form ("out") */
        Handler handler;
    };
    static const CommandEntry *FindCommand(uint32_t command);

    void GetVersion(HostRegisters &regs);
    void GetPointer(HostRegisters &regs);
    void SetPointer(HostRegisters &regs);
    void GetClipboardLength(HostRegisters &regs);
    void GetClipboardPiece(HostRegisters &regs);
    void SetClipboardLength(HostRegisters &regs);
    void SetClipboardPiece(HostRegisters &regs);
    void GetDevicePiece(HostRegisters &regs);
    void SetDeviceState(HostRegisters &regs);
    void GetOptions(HostRegisters &regs);
    void SetGuestOptions(HostRegisters &regs);
    void HostCopy(HostRegisters &regs);
    void Message(HostRegisters &regs);

    HostDevice *FindDevice(int32_t id);
    void Log(std::string_view line) const;

    std::map<uint32_t, uint64_t> calls_;
    HostLog log_;

    std::optional<uint32_t> version_ = HOSTCALL_INTERFACE_VERSION;

    bool grabbed_ = false;
    HostPoint pointer_{0, 0};
    std::optional<HostPoint> guestPointer_;

    ClipboardState clipboardState_ = ClipboardState::None;
    std::string clipboard_;
    size_t clipboardOffset_ = 0;
    std::optional<std::string> guestClipboard_;
    uint32_t guestClipboardLength_ = 0;

    std::vector<HostDevice> devices_;

    uint32_t options_ = 0;
    std::optional<uint32_t> guestOptions_;

    /* Host copy: the files, and the transfer in progress. */
    struct CopyFile {
        std::string data;
        int error = 0; /* answered as -error when nonzero */
    };
    enum class CopyPhase { Idle, Name, Data, Done };
    std::map<std::string, CopyFile> copyFiles_;
    CopyPhase copyPhase_ = CopyPhase::Idle;
    std::string copyName_;
    CopyFile copyFile_;
    size_t copyOffset_ = 0;
    uint32_t copyFinal_ = 0;

    HostChannels channels_;
};

#endif
