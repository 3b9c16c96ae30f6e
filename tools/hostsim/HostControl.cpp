/*
 * HostControl.cpp --
 *
 *	The control commands of the simulated host (HostControl.h), found
 *	through one table by their first two words.
 */

#include "HostControl.h"

#include "ControlWords.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <span>
#include <vector>

namespace {

using Args = std::span<const std::string>;

/* Thrown by the argument readers below and turned into an "error:" reply
 * by HostControl_Execute; it never leaves this file. */
struct BadArgument {
    std::string message;
};

/*
 * Ok --
 *	Makes the reply of a command that sets ("ok"), or of one that reads
 *	("ok DATA").
 * Results:
 *	The reply line.
 */
std::string Ok()
{
    return "ok";
}

std::string Ok(std::string_view data)
{
    return "ok " + std::string(data);
}

/*
 * Number --
 *	Reads a whole word as a number within [min, max].
 * Results:
 *	The number.
 * Side effects:
 *	Throws BadArgument naming the word when it is not one.
 */
int64_t Number(const std::string &word, int64_t min, int64_t max)
{
    int64_t value;
    if (!ControlWords_Number(word, min, max, value)) {
        throw BadArgument{"expected a number from " + std::to_string(min) + " to " +
                          std::to_string(max) + " but got \"" + word + "\""};
    }
    return value;
}

/*
 * Flag --
 *	Reads "0" or "1".
 * Results:
 *	The flag.
 * Side effects:
 *	Throws BadArgument for anything else.
 */
bool Flag(const std::string &word)
{
    if (word == "0" || word == "1") {
        return word == "1";
    }
    throw BadArgument{"expected 0 or 1 but got \"" + word + "\""};
}

/*
 * Hex --
 *	Reads hexadecimal data.
 * Results:
 *	The bytes.
 * Side effects:
 *	Throws BadArgument for bad digits.
 */
std::string Hex(const std::string &word)
{
    std::string bytes;
    if (!ControlWords_HexDecode(word, bytes)) {
        throw BadArgument{"expected hexadecimal digits in pairs but got \"" + word + "\""};
    }
    return bytes;
}

/*
 * Word32 --
 *	Reads an unsigned 32-bit number: a count, bits or a size.
 * Results:
 *	The number.
 * Side effects:
 *	Throws BadArgument for anything else.
 */
uint32_t Word32(const std::string &word)
{
    return static_cast<uint32_t>(Number(word, 0, UINT32_MAX));
}

/*
 * DeviceId --
 *	Reads a device id: any signed 32-bit number.
 * Results:
 *	The id.
 * Side effects:
 *	Throws BadArgument for anything else.
 */
int32_t DeviceId(const std::string &word)
{
    return static_cast<int32_t>(Number(word, INT32_MIN, INT32_MAX));
}

/*
 * HexList --
 *	Writes entries in hexadecimal, separated by blanks, "-" for an empty
 *	one.
 * Results:
 *	The list.
 */
std::string HexList(const std::vector<std::string> &entries)
{
    std::string out;
    for (const std::string &entry : entries) {
        if (!out.empty()) {
            out += ' ';
        }
        out += entry.empty() ? "-" : ControlWords_HexEncode(entry);
    }
    return out;
}

/*
 * The command procedures, one per row of CONTROL_COMMANDS --
 *	args are the words after the command's name, as many as its row says.
 * Results:
 *	The reply line: "ok" or "ok DATA".
 * Side effects:
 *	What the command sets in the model; a bad argument throws BadArgument,
 *	which HostControl_Execute turns into the "error:" reply.
 */

std::string VersionSet(HostModel &model, Args args)
{
    if (args[0] == "none") {
        model.SetVersion(std::nullopt);
    } else {
        model.SetVersion(Word32(args[0]));
    }
    return Ok();
}

std::string PointerGrab(HostModel &model, Args args)
{
    int16_t x = static_cast<int16_t>(Number(args[0], INT16_MIN, INT16_MAX));
    int16_t y = static_cast<int16_t>(Number(args[1], INT16_MIN, INT16_MAX));
    model.GrabPointer(HostPoint{x, y});
    return Ok();
}

std::string PointerRelease(HostModel &model, Args)
{
    model.ReleasePointer();
    return Ok();
}

std::string PointerGet(HostModel &model, Args)
{
    std::optional<HostPoint> at = model.GuestPointer();
    if (!at) {
        return Ok("none");
    }
    return Ok(std::to_string(at->x) + " " + std::to_string(at->y));
}

std::string ClipboardSetHex(HostModel &model, Args args)
{
    model.SetClipboard(ClipboardState::Text, Hex(args[0]));
    return Ok();
}

std::string ClipboardNone(HostModel &model, Args)
{
    model.SetClipboard(ClipboardState::None);
    return Ok();
}

std::string ClipboardUnknown(HostModel &model, Args)
{
    model.SetClipboard(ClipboardState::Unknown);
    return Ok();
}

std::string ClipboardGetHex(HostModel &model, Args)
{
    std::optional<std::string> text = model.GuestClipboard();
    return Ok(text ? ControlWords_HexEncode(*text) : "none");
}

/*
 * DeviceAdd --
 *	device add, and device add-duplicate (sameIdAllowed: a faulty host),
 *	as a row of CONTROL_COMMANDS.
 * Results:
 *	"ok".
 * Side effects:
 *	Adds the device; a refused one throws BadArgument with the model's
 *	reason.
 */
template <bool sameIdAllowed> std::string DeviceAdd(HostModel &model, Args args)
{
    std::string error;
    if (!model.AddDevice(args[0], DeviceId(args[1]), Flag(args[2]), error, sameIdAllowed)) {
        throw BadArgument{error};
    }
    return Ok();
}

std::string DeviceSet(HostModel &model, Args args)
{
    if (!model.SetDeviceEnabled(DeviceId(args[0]), Flag(args[1]))) {
        throw BadArgument{"no device with id " + args[0]};
    }
    return Ok();
}

std::string DeviceRefuse(HostModel &model, Args args)
{
    if (!model.RefuseDevice(DeviceId(args[0]))) {
        throw BadArgument{"no device with id " + args[0]};
    }
    return Ok();
}

std::string DeviceList(HostModel &model, Args)
{
    std::vector<std::string> words;
    for (const HostDevice &device : model.Devices()) {
        words.push_back(device.name);
        words.push_back(std::to_string(device.id));
        words.push_back(device.enabled ? "1" : "0");
    }
    return Ok(ControlWords_Join(words));
}

std::string OptionsSet(HostModel &model, Args args)
{
    model.SetOptions(Word32(args[0]));
    return Ok();
}

std::string OptionsGet(HostModel &model, Args)
{
    std::optional<uint32_t> bits = model.GuestOptions();
    if (!bits) {
        return Ok("none");
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIX32, *bits);
    return Ok(text);
}

std::string RpciReply(HostModel &model, Args args)
{
    model.Channels().SetReply(args[0], args[1]);
    return Ok();
}

std::string RpciRequests(HostModel &model, Args)
{
    return Ok(HexList(model.Channels().Requests()));
}

std::string RpciLog(HostModel &model, Args)
{
    return Ok(HexList(model.Channels().LogLines()));
}

std::string TcloSend(HostModel &model, Args args)
{
    model.Channels().QueueTclo(Hex(args[0]));
    return Ok();
}

std::string TcloResults(HostModel &model, Args)
{
    return Ok(HexList(model.Channels().TcloResults()));
}

std::string HostCopySet(HostModel &model, Args args)
{
    model.SetHostCopyData(args[0], Hex(args[1]));
    return Ok();
}

/*
 * HostCopyRepeat --
 *	hostcopy repeat: a large file from a short command line, HEX repeated
 *	COUNT times (at most 64 MiB), for trying the guest's limits.
 * Results:
 *	"ok".
 * Side effects:
 *	Sets the file in the model; a bad argument throws BadArgument.
 */
std::string HostCopyRepeat(HostModel &model, Args args)
{
    std::string piece = Hex(args[1]);
    if (piece.empty()) {
        throw BadArgument{"expected at least one byte to repeat"};
    }
    int64_t count = Number(args[2], 1, static_cast<int64_t>((64u << 20) / piece.size()));
    std::string data;
    data.reserve(piece.size() * static_cast<size_t>(count));
    for (int64_t i = 0; i < count; i++) {
        data += piece;
    }
    model.SetHostCopyData(args[0], std::move(data));
    return Ok();
}

std::string HostCopyError(HostModel &model, Args args)
{
    int64_t error = Number(args[1], 1, 4095);
    if (error == -HOSTCALL_HOSTCOPY_END) {
        throw BadArgument{"error number 29 is the end mark of a host copy"};
    }
    model.SetHostCopyError(args[0], static_cast<int>(error));
    return Ok();
}

/*
 * FaultCount --
 *	The fault commands that take a count N, as rows of CONTROL_COMMANDS: setFault
 *	is the channels' setter of the fault that the next N calls, transfers
 *	or closes meet.
 * Results:
 *	"ok".
 * Side effects:
 *	Sets the fault; a bad count throws BadArgument.
 */
template <void (HostChannels::*setFault)(uint32_t)>
std::string FaultCount(HostModel &model, Args args)
{
    (model.Channels().*setFault)(Word32(args[0]));
    return Ok();
}

std::string FaultReplyKind(HostModel &model, Args args)
{
    model.Channels().ReplyKindNext(Word32(args[0]),
                                   static_cast<uint16_t>(Number(args[1], 0, UINT16_MAX)));
    return Ok();
}

std::string FaultReplySize(HostModel &model, Args args)
{
    model.Channels().ReplySizeNext(Word32(args[0]), Word32(args[1]));
    return Ok();
}

std::string FaultRefuseOpen(HostModel &model, Args)
{
    model.Channels().RefuseOpens();
    return Ok();
}

std::string FaultClear(HostModel &model, Args)
{
    model.Channels().ClearFaults();
    return Ok();
}

std::string Calls(HostModel &model, Args)
{
    std::string out;
    for (const auto &[command, count] : model.Calls()) {
        if (!out.empty()) {
            out += ' ';
        }
        out += std::to_string(command) + "=" + std::to_string(count);
    }
    return Ok(out);
}

/* One control command: its name (one or two words), the names of its
 * arguments for messages and help, and its procedure. */
struct ControlCommand {
    std::string_view group;
    std::string_view sub; /* empty for a one-word command */
    std::string_view usage;
    size_t argc;
    std::string (*run)(HostModel &, Args);
    std::string_view help;
};

const ControlCommand CONTROL_COMMANDS[] = {
    {"version", "", "N|none", 1, VersionSet,
     "interface version answered; none: as if no hypervisor"},
    {"pointer", "grab", "X Y", 2, PointerGrab, "host pointer grabbed by the guest at X Y"},
    {"pointer", "release", "", 0, PointerRelease, "host pointer released (x reads -100)"},
    {"pointer", "get", "", 0, PointerGet, "position the guest last set: X Y, or none"},
    {"clipboard", "set-hex", "HEX", 1, ClipboardSetHex, "host clipboard text"},
    {"clipboard", "none", "", 0, ClipboardNone, "no host text (length -2)"},
    {"clipboard", "unknown", "", 0, ClipboardUnknown, "host text unknown (length -1)"},
    {"clipboard", "get-hex", "", 0, ClipboardGetHex, "text the guest last sent, or none"},
    {"device", "add", "NAME ID 0|1", 3, DeviceAdd<false>, "add a device, connected (1) or not"},
    {"device", "add-duplicate", "NAME ID 0|1", 3, DeviceAdd<true>,
     "add a device even when another one has the id (a faulty host)"},
    {"device", "set", "ID 0|1", 2, DeviceSet, "connect or disconnect a device"},
    {"device", "refuse", "ID", 1, DeviceRefuse, "refuse the guest's requests for a device"},
    {"device", "list", "", 0, DeviceList, "NAME ID STATE of every device"},
    {"options", "set", "BITS", 1, OptionsSet, "option bits the host reports"},
    {"options", "get", "", 0, OptionsGet, "option bits the guest last set, or none"},
    {"rpci", "reply", "PREFIX REPLY", 2, RpciReply, "reply to RPCI requests starting PREFIX"},
    {"rpci", "requests", "", 0, RpciRequests, "every RPCI request seen, in hex"},
    {"rpci", "log", "", 0, RpciLog, "texts of the host log requests, in hex"},
    {"tclo", "send", "HEX", 1, TcloSend, "a request for the guest's TCLO loop"},
    {"tclo", "results", "", 0, TcloResults, "the guest's non-empty TCLO results, in hex"},
    {"hostcopy", "set", "NAME HEX", 2, HostCopySet, "file NAME for host copy"},
    {"hostcopy", "repeat", "NAME HEX COUNT", 3, HostCopyRepeat,
     "file NAME for host copy: HEX repeated COUNT times"},
    {"hostcopy", "error", "NAME ERRNO", 2, HostCopyError, "host copy of NAME fails"},
    {"fault", "fail", "N", 1, FaultCount<&HostChannels::FailNext>, "next N message calls fail"},
    {"fault", "restart", "N", 1, FaultCount<&HostChannels::RestartNext>,
     "next N payload or status message calls ask for a restart"},
    {"fault", "restart-last", "N", 1, FaultCount<&HostChannels::RestartLastNext>,
     "next N transfers ask for a restart at their last payload piece"},
    {"fault", "refuse-open", "", 0, FaultRefuseOpen, "refuse every channel open"},
    {"fault", "refuse-close", "N", 1, FaultCount<&HostChannels::RefuseCloses>,
     "refuse the next N channel closes"},
    {"fault", "reply-kind", "N KIND", 2, FaultReplyKind,
     "next N receive sizes of a waiting reply answer reply kind KIND"},
    {"fault", "reply-size", "N SIZE", 2, FaultReplySize,
     "next N receive sizes of a waiting reply announce SIZE bytes"},
    {"fault", "clear", "", 0, FaultClear, "end all faults"},
    {"calls", "", "", 0, Calls, "host calls counted: COMMAND=COUNT ..."},
};

/*
 * UsageOf --
 *	Writes "group sub ARGS" of a command, for messages and help.
 * Results:
 *	The text.
 */
std::string UsageOf(const ControlCommand &command)
{
    std::string text(command.group);
    if (!command.sub.empty()) {
        text += " " + std::string(command.sub);
    }
    if (!command.usage.empty()) {
        text += " " + std::string(command.usage);
    }
    return text;
}

/*
 * Find --
 *	Looks up the command named by the first words of a line.
 * Results:
 *	The entry, or nullptr with error set to the reason.
 */
const ControlCommand *Find(const std::vector<std::string> &words, std::string &error)
{
    std::string subs;
    for (const ControlCommand &command : CONTROL_COMMANDS) {
        if (command.group != words[0]) {
            continue;
        }
        if (command.sub.empty()) {
            return &command;
        }
        if (words.size() > 1 && command.sub == words[1]) {
            return &command;
        }
        subs += (subs.empty() ? "" : ", ") + std::string(command.sub);
    }
    if (subs.empty()) {
        error = "unknown command \"" + words[0] + "\"";
    } else if (words.size() < 2) {
        error = "wrong # args: should be \"" + words[0] + " SUBCOMMAND ...\" (one of " + subs + ")";
    } else {
        error = "unknown subcommand \"" + words[1] + "\" of \"" + words[0] + "\": must be one of " +
                subs;
    }
    return nullptr;
}

} // namespace

/*
 * HostControl_Execute --
 *	Runs one control command on the host.
 * Results:
 *	The reply line, without a line feed.
 * Side effects:
 *	Whatever the command sets in the model.
 */
std::string HostControl_Execute(HostModel &model, std::string_view line)
{
    std::vector<std::string> words;
    std::string error;
    if (!ControlWords_Split(line, words, error)) {
        return "error: " + error;
    }
    if (words.empty()) {
        return "error: empty command";
    }
    const ControlCommand *command = Find(words, error);
    if (command == nullptr) {
        return "error: " + error;
    }
    size_t skip = command->sub.empty() ? 1 : 2;
    if (words.size() - skip != command->argc) {
        return "error: wrong # args: should be \"" + UsageOf(*command) + "\"";
    }
    try {
        return command->run(model, Args(words).subspan(skip));
    } catch (const BadArgument &bad) {
        return "error: " + bad.message;
    }
}

/*
 * HostControl_Usage --
 *	Lists the control commands, one per line, for help texts.
 * Results:
 *	The list, each line ending in a line feed.
 */
std::string HostControl_Usage()
{
    std::string text;
    for (const ControlCommand &command : CONTROL_COMMANDS) {
        std::string usage = UsageOf(command);
        usage.resize(std::max<size_t>(usage.size() + 2, 30), ' ');
        text += "    " + usage + std::string(command.help) + "\n";
    }
    return text;
}
