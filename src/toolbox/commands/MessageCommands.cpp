/*
 * MessageCommands.cpp --
 *
 *	The message channel commands (MessageCommands.h).
 */

#include "toolbox/commands/MessageCommands.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "host/MessageChannel.h"
#include "toolbox/scripting/CommandArgs.h"
#include "toolbox/scripting/HandleTable.h"

namespace {

/* The channels open through the commands. */
HandleTable<MessageChannel> &Channels()
{
    static HandleTable<MessageChannel> channels("Message_Channel");
    return channels;
}

/* The open channel that argv[1] names, for a command of argc words. */
MessageChannel *ChannelArgument(Tcl_Interp *interp, int argc, const char *argv[], int wanted)
{
    return HandleArgument(interp, argc, argv, wanted,
                          [](const char *handle) { return Channels().Find(handle); });
}

/* "1" or "0". */
int Answer(Tcl_Interp *interp, bool ok)
{
    Tcl_SetResult(interp, const_cast<char *>(ok ? "1" : "0"), TCL_STATIC);
    return TCL_OK;
}

/*
 * ParseProtocol --
 *	Reads a number as scanf's "%i" does: leading blanks, an optional
 *	sign, then decimal, "0x" hexadecimal or leading-"0" octal; text after
 *	it ignored. The value is taken modulo 2^32.
 * Results:
 *	False when the word does not begin with a number.
 */
bool ParseProtocol(const char *word, uint32_t *protocol)
{
    const char *p = word;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        p++;
    }
    if (*p == '+' || *p == '-') {
        p++;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    *protocol = static_cast<uint32_t>(std::strtoull(word, nullptr, 0));
    return true;
}

} // namespace

/*
 * MessageCommands_NoHandle --
 *	The zero handle.
 */
std::string MessageCommands_NoHandle()
{
    return Channels().NoHandle();
}

/*
 * MessageOpenCmd --
 *	Message_Open protocol: opens a channel.
 * Results:
 *	Its handle, or the zero handle when the host refused.
 * Side effects:
 *	One host call; the channel stays open until Message_Close.
 */
int MessageOpenCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    uint32_t protocol = 0;
    if (argc != 2) {
        return FailWith(interp, ARGS_WRONG_COUNT);
    }
    if (!ParseProtocol(argv[1], &protocol)) {
        return FailWith(interp, ARGS_BAD_FIRST);
    }
    std::unique_ptr<MessageChannel> channel = MessageChannel_Open(protocol);
    std::string handle = channel ? Channels().Add(std::move(channel)) : Channels().NoHandle();
    Tcl_SetResult(interp, handle.data(), TCL_VOLATILE);
    return TCL_OK;
}

/*
 * MessageSendCmd --
 *	Message_Send handle varName: sends the variable's text, up to its
 *	first zero byte, as one message.
 * Results:
 *	"1" sent, "0" not; an error when the variable cannot be read.
 * Side effects:
 *	Host calls.
 */
int MessageSendCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    MessageChannel *channel = ChannelArgument(interp, argc, argv, 3);
    if (channel == nullptr) {
        return TCL_ERROR;
    }
    const char *text = Tcl_GetVar(interp, argv[2], TCL_LEAVE_ERR_MSG);
    if (text == nullptr) {
        return TCL_ERROR;
    }
    bool sent = MessageChannel_Send(
        *channel, {reinterpret_cast<const unsigned char *>(text), std::strlen(text)});
    return Answer(interp, sent);
}

/*
 * MessageReceiveCmd --
 *	Message_Receive handle varName: receives the waiting message into the
 *	variable, as text up to its first zero byte; the empty text when none
 *	was waiting.
 * Results:
 *	"1" received, "0" not (the variable is left alone); an error when the
 *	variable cannot be set.
 * Side effects:
 *	Host calls; sets the variable.
 */
int MessageReceiveCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    MessageChannel *channel = ChannelArgument(interp, argc, argv, 3);
    if (channel == nullptr) {
        return TCL_ERROR;
    }
    MessageReceived received;
    if (!MessageChannel_Receive(*channel, &received)) {
        return Answer(interp, false);
    }
    const char *text = received.length == 0 ? "" : reinterpret_cast<const char *>(received.bytes);
    if (Tcl_SetVar(interp, argv[2], text, TCL_LEAVE_ERR_MSG) == nullptr) {
        return TCL_ERROR;
    }
    return Answer(interp, true);
}

/*
 * MessageCloseCmd --
 *	Message_Close handle: closes the channel.
 * Results:
 *	"1" closed (the handle names nothing afterwards), "0" refused (the
 *	handle stays valid).
 * Side effects:
 *	One host call.
 */
int MessageCloseCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    MessageChannel *channel = ChannelArgument(interp, argc, argv, 2);
    if (channel == nullptr) {
        return TCL_ERROR;
    }
    bool closed = MessageChannel_Close(*channel);
    if (closed) {
        Channels().Remove(channel);
    }
    return Answer(interp, closed);
}
