/*
 * HostReadersFuzz.cpp --
 *
 *	libFuzzer harness for the commands that read what the host answers:
 *	oltHasSelection, getSelection, getDeviceList, getGUIState, cphost,
 *	getCursorPos and setDeviceState, in a plain Tcl interpreter, behind a
 *	hostile host served through the in-process seam.
 *
 *	Input: the first byte gives how many commands run (1 to 16), the next
 *	bytes pick them; each command is preceded by one oltHasSelection, the
 *	first of them making the stored selection length the input's own.
 *	The rest of the input answers the host calls in order, eight bytes a
 *	call (EAX, then EBX, lowest byte first). Once the input is used up, or
 *	after CALL_LIMIT calls, the host answers what ends each reader: no
 *	clipboard length, zero pieces, no device, a failed options call, the
 *	end of a host copy; or, when the pick of a cphost asks for it, a host
 *	copy that never ends (one of three pieces, again and again), which
 *	cphost must end itself within its bound of data calls.
 *
 *	Besides the sanitizers, every command's outcome is checked against
 *	what the host answered it: the pointer halves, the clipboard text with
 *	its line ends folded, the device list rebuilt from the pieces (and
 *	read back as a proper list), the option words and the host copy data.
 *
 *	Unlike the format engine's harness, this one keeps Tcl's own allocator:
 *	the interpreter pulls in the part of the Tcl library that defines
 *	Tcl_Alloc, so it cannot be replaced here. The commands' own buffers
 *	(the selection buffer, the strings they build) are still watched.
 */

#include <tcl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "host/HostCall.h"
#include "toolbox/app/NativeCommandTable.h"
#include "toolbox/commands/HostCopyCommands.h"
#include "toolbox/commands/SelectionCommands.h"

namespace {

constexpr size_t CALL_LIMIT = 4096;
constexpr size_t RECORDED_LIMIT = 2 * CALL_LIMIT;

/* The harness build sets cphost's bound small (tests/fuzz/CMakeLists.txt):
 * with the program's 1 MiB a copy that never ends costs 262,144 calls. */
static_assert(HOSTCOPY_MAX_DATA_CALLS <= CALL_LIMIT / 8, "the fuzz build's host-copy bound");

/* One host call as the hostile host saw and answered it. */
struct Call {
    uint32_t command;
    uint32_t ebxIn;
    uint32_t eax;
    uint32_t ebxOut;
};

class HostileHost {
public:
    void Start(const uint8_t *data, size_t size)
    {
        data_ = data;
        size_ = size;
        next_ = 0;
        made_ = 0;
        endless_ = false;
        endlessCalls = 0;
        calls.clear();
    }

    /* From now on a host copy never ends: piece answers every data call
     * that the input does not. */
    void NeverEndCopy(uint32_t piece)
    {
        endless_ = true;
        endlessPiece_ = piece;
    }

    void Handle(HostAccess form, HostRegisters &regs)
    {
        uint32_t command = regs.ecx & 0xFFFF;
        Call call{command, regs.ebx, 0, 0};
        if (form != HostAccess::Write) {
            if (made_ < CALL_LIMIT && size_ - next_ >= 8) {
                regs.eax = Word();
                regs.ebx = Word();
            } else if (endless_ && command == HostCall_Ecx(HostCommand::HostCopy)) {
                regs.eax = endlessPiece_;
                regs.ebx = 0;
                /* Beyond the first ones counted, not recorded: there are a
                 * great many of them. */
                if (calls.size() >= RECORDED_LIMIT) {
                    endlessCalls++;
                    return;
                }
            } else {
                regs.eax = Final(command);
                regs.ebx = 0;
            }
            made_++;
            call.eax = regs.eax;
            call.ebxOut = regs.ebx;
        }
        calls.push_back(call);
    }

    std::vector<Call> calls;
    size_t endlessCalls = 0; /* answers of a copy that never ends */

private:
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
            value |= static_cast<uint32_t>(data_[next_++]) << (8 * i);
        }
        return value;
    }

    /* The answer that ends each reader. */
    static uint32_t Final(uint32_t command)
    {
        switch (static_cast<HostCommand>(command)) {
        case HostCommand::GetClipboardLength: return static_cast<uint32_t>(-2);
        case HostCommand::GetOptions: return HOSTCALL_FAILED;
        case HostCommand::HostCopy: return static_cast<uint32_t>(HOSTCALL_HOSTCOPY_END);
        default: return 0;
        }
    }

    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t next_ = 0;
    size_t made_ = 0;
    bool endless_ = false;
    uint32_t endlessPiece_ = 0;
};

HostileHost host;
Tcl_Interp *interp = nullptr;

/* The last answer of get clipboard length: the commands' stored length. */
int32_t storedLength = 0;

struct Outcome {
    int code;
    std::string result;
};

Outcome Run(std::vector<std::string> words, std::vector<Call> &calls)
{
    host.calls.clear();
    std::vector<Tcl_Obj *> objv;
    for (const std::string &word : words) {
        objv.push_back(Tcl_NewStringObj(word.data(), static_cast<int>(word.size())));
        Tcl_IncrRefCount(objv.back());
    }
    int code = Tcl_EvalObjv(interp, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *obj : objv) {
        Tcl_DecrRefCount(obj);
    }
    int length = 0;
    const char *result = Tcl_GetStringFromObj(Tcl_GetObjResult(interp), &length);
    calls = host.calls;
    for (const Call &call : calls) {
        if (call.command == HostCall_Ecx(HostCommand::GetClipboardLength)) {
            storedLength = static_cast<int32_t>(call.eax);
        }
    }
    return {code, std::string(result, static_cast<size_t>(length))};
}

void Bytes(uint32_t value, std::string &out, size_t count = 4)
{
    for (size_t i = 0; i < count; i++) {
        out += static_cast<char>(value >> (8 * i));
    }
}

bool NoLength(int32_t length)
{
    return length == -1 || length == -2;
}

void CheckHasSelection()
{
    std::vector<Call> calls;
    Outcome outcome = Run({"oltHasSelection"}, calls);
    CHECK(calls.size() == 1 && calls[0].command == HostCall_Ecx(HostCommand::GetClipboardLength));
    CHECK(outcome.result.empty());
    CHECK((outcome.code == TCL_OK) == (calls[0].eax == static_cast<uint32_t>(-2)));
}

void CheckGetSelection()
{
    int32_t before = storedLength;
    std::vector<Call> calls;
    Outcome outcome = Run({"getSelection"}, calls);
    size_t at = 0;
    if (NoLength(before)) {
        CHECK(!calls.empty() && calls[0].command == HostCall_Ecx(HostCommand::GetClipboardLength));
        at = 1;
    }
    int32_t length = storedLength;
    if (length < 0 || static_cast<size_t>(length) >= SELECTION_BUFFER_SIZE) {
        CHECK(outcome.code == TCL_ERROR && outcome.result.empty());
        CHECK(calls.size() == at);
        return;
    }
    std::string text;
    for (; at < calls.size(); at++) {
        CHECK(calls[at].command == HostCall_Ecx(HostCommand::GetClipboardPiece));
        Bytes(calls[at].eax, text);
    }
    CHECK(text.size() == (static_cast<size_t>(length) + 3) / 4 * 4);
    text.resize(static_cast<size_t>(length));
    text.resize(std::strlen(text.c_str()));
    std::string folded;
    for (size_t i = 0; i < text.size(); i++) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            folded += text[i];
        }
    }
    /* The scripts get the host's bytes read as UTF-8, a byte that is not
     * UTF-8 standing for its Latin-1 character. */
    static Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
    Tcl_DString expected;
    Tcl_ExternalToUtfDString(utf8, folded.data(), static_cast<int>(folded.size()), &expected);
    bool same = outcome.result == std::string(Tcl_DStringValue(&expected),
                                              static_cast<size_t>(Tcl_DStringLength(&expected)));
    Tcl_DStringFree(&expected);
    CHECK(outcome.code == TCL_OK && same);
}

void CheckCursorPos()
{
    std::vector<Call> calls;
    Outcome outcome = Run({"getCursorPos"}, calls);
    CHECK(calls.size() == 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d %d", static_cast<int16_t>(calls[0].eax >> 16),
                  static_cast<int16_t>(calls[0].eax & 0xFFFF));
    CHECK(outcome.code == TCL_OK && outcome.result == expected);
}

void CheckGUIState()
{
    static const struct {
        const char *word;
        uint32_t bit;
    } reported[] = {
        {"autograb", HOSTCALL_OPTION_AUTOGRAB},       {"autorelease", HOSTCALL_OPTION_AUTORELEASE},
        {"autoscroll", HOSTCALL_OPTION_AUTOSCROLL},   {"copypaste", HOSTCALL_OPTION_COPYPASTE},
        {"synctime", HOSTCALL_OPTION_SYNCTIME},       {"autoraise", HOSTCALL_OPTION_AUTORAISE},
        {"noautoraise", HOSTCALL_OPTION_NOAUTORAISE}, {"hidecursor", HOSTCALL_OPTION_HIDECURSOR},
        {"fullscreen", HOSTCALL_OPTION_FULLSCREEN},   {"discuropt", HOSTCALL_OPTION_DISCUROPT},
    };
    std::vector<Call> calls;
    Outcome outcome = Run({"getGUIState"}, calls);
    CHECK(calls.size() == 1);
    if (calls[0].eax == HOSTCALL_FAILED) {
        CHECK(outcome.code == TCL_ERROR && outcome.result.empty());
        return;
    }
    std::string expected;
    for (const auto &option : reported) {
        if ((calls[0].eax & option.bit) != 0) {
            expected += std::string(option.word) + " ";
        }
    }
    CHECK(outcome.code == TCL_OK && outcome.result == expected && expected.size() <= 105);
}

std::vector<std::string> Split(const std::string &list)
{
    int count = 0;
    const char **elements = nullptr;
    CHECK(Tcl_SplitList(nullptr, list.c_str(), &count, &elements) == TCL_OK);
    std::vector<std::string> result(elements, elements + count);
    Tcl_Free(reinterpret_cast<char *>(elements));
    return result;
}

void CheckDeviceList()
{
    std::vector<Call> calls;
    Outcome outcome = Run({"getDeviceList"}, calls);

    /* The devices the host handed over whole, in index order. */
    struct Device {
        std::string name;
        int32_t id;
        bool enabled;
    };
    std::vector<Device> devices;
    std::string record;
    for (const Call &call : calls) {
        CHECK(call.command == HostCall_Ecx(HostCommand::GetDevicePiece));
        CHECK(call.ebxIn == (devices.size() << 16 | record.size()));
        if (call.eax == 0) {
            break;
        }
        Bytes(call.ebxOut, record);
        if (record.size() == HOSTCALL_DEVICE_RECORD_SIZE) {
            uint32_t id = 0;
            std::memcpy(&id, record.data() + HOSTCALL_DEVICE_ID_OFFSET, 4);
            devices.push_back(
                {std::string(record.c_str(), strnlen(record.c_str(), HOSTCALL_DEVICE_NAME_SIZE)),
                 static_cast<int32_t>(id), record[HOSTCALL_DEVICE_STATE_OFFSET] != 0});
            record.clear();
        }
    }

    CHECK(outcome.result.size() < 1024);
    std::vector<std::string> listed = Split(outcome.result);
    CHECK(listed.size() <= devices.size());
    if (outcome.code == TCL_OK) {
        CHECK(listed.size() == devices.size());
    } else {
        CHECK(outcome.code == TCL_ERROR && listed.size() + 1 == devices.size());
    }
    for (size_t i = 0; i < listed.size(); i++) {
        std::vector<std::string> fields = Split(listed[i]);
        CHECK(fields.size() == 3);
        CHECK(fields[0] == " " + devices[i].name + " ");
        CHECK(fields[1] == std::to_string(devices[i].id));
        CHECK(fields[2] == (devices[i].enabled ? "1" : "0"));
    }
}

void CheckDeviceState(const std::string &id, const char *state)
{
    std::vector<Call> calls;
    Outcome outcome = Run({"setDeviceState", id, state}, calls);
    CHECK(outcome.code == TCL_OK && outcome.result.empty() && calls.size() == 1);
    const char *value = Tcl_GetVar(interp, "setDeviceStateResult", TCL_GLOBAL_ONLY);
    CHECK(value != nullptr && std::string(value) == (calls[0].eax != 0 ? "1" : "0"));
}

const std::string copyNames[] = {"f", "notes.txt", "\xc3\xa9\xff\x80 odd", ""};

void CheckHostCopy(const std::string &name)
{
    std::vector<Call> calls;
    host.endlessCalls = 0;
    Outcome outcome = Run({"cphost", name}, calls);
    size_t endlessCalls = host.endlessCalls;
    CHECK(!calls.empty() && calls[0].ebxIn == HOSTCALL_HOSTCOPY_START);
    std::string data;
    int32_t failure = 0;
    bool ended = false;
    for (size_t i = 0; i < calls.size(); i++) {
        int32_t eax = static_cast<int32_t>(calls[i].eax);
        if (i >= 1 && i <= name.size() + 1) {
            uint32_t sent =
                i <= name.size() ? static_cast<uint32_t>(static_cast<signed char>(name[i - 1])) : 0;
            CHECK(calls[i].ebxIn == sent);
        } else if (i > name.size() + 1) {
            CHECK(calls[i].ebxIn == 0);
        }
        bool dataCall = i > name.size() + 1;
        if (dataCall && eax == HOSTCALL_HOSTCOPY_END) {
            CHECK(i + 1 == calls.size());
            ended = true;
            break;
        }
        if (eax < 0) {
            failure = eax;
            CHECK(i + 1 == calls.size());
            break;
        }
        for (int b = 0; dataCall && b < 4 && ((calls[i].eax >> (8 * b)) & 0xFF) != 0; b++) {
            data += static_cast<char>(calls[i].eax >> (8 * b));
        }
    }
    /* Whatever the host does, the copy ends within the bound. */
    size_t firstData = 1 + name.size() + 1;
    CHECK(calls.size() + endlessCalls <= firstData + HOSTCOPY_MAX_DATA_CALLS + 1);
    CHECK(endlessCalls == 0 || !ended);
    if (failure != 0) {
        CHECK(outcome.code == TCL_ERROR && !outcome.result.empty());
    } else if (!ended) {
        CHECK(outcome.code == TCL_ERROR && outcome.result == "File too large");
    } else {
        CHECK(outcome.code == TCL_OK && outcome.result == data);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    /* "Too many devices" lines would flood the fuzzer's output. */
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::abort();
    }
    Tcl_FindExecutable(nullptr);
    interp = Tcl_CreateInterp();
    for (const NativeCommand &command : Toolbox_NativeCommands()) {
        Tcl_CreateCommand(interp, command.name, command.proc, nullptr, nullptr);
    }
    HostCall_SetBackend([](HostAccess form, HostRegisters &regs) { host.Handle(form, regs); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    size_t count = 1 + data[0] % 16;
    size_t picks = count < size - 1 ? count : size - 1;
    const uint8_t *choice = data + 1;
    host.Start(data + 1 + picks, size - 1 - picks);

    for (size_t i = 0; i < count; i++) {
        uint8_t pick = i < picks ? choice[i] : 0;
        CheckHasSelection();
        switch (pick % 8) {
        case 0:
        case 1: CheckGetSelection(); break;
        case 2: CheckDeviceList(); break;
        case 3: CheckGUIState(); break;
        case 4:
            /* One cphost pick in four: a copy that never ends. It runs to
             * the bound of this build (HOSTCOPY_MAX_DATA_CALLS, set small
             * in tests/fuzz/CMakeLists.txt). */
            if ((pick & 0x60) == 0x60) {
                const uint32_t pieces[] = {0x00000000, 0x41414100, 0x41414141};
                host.NeverEndCopy(pieces[((pick >> 3) + (pick >> 7)) % std::size(pieces)]);
            }
            CheckHostCopy(copyNames[(pick >> 3) % std::size(copyNames)]);
            break;
        case 5: CheckCursorPos(); break;
        case 6: CheckDeviceState(std::to_string(pick >> 3), (pick & 0x40) != 0 ? "1" : "0"); break;
        case 7:
            CheckGetSelection();
            CheckGetSelection();
            break;
        }
    }
    return 0;
}
