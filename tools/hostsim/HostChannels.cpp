/*
 * HostChannels.cpp --
 *
 *	The host's side of the message channel (HostChannels.h).
 */

#include "HostChannels.h"

#include "RegisterWords.h"

namespace {

const std::string UNKNOWN_REPLY = "0 Unknown command";
const std::string LOG_PREFIX = "log ";

/* The canned replies a fresh host gives. */
struct DefaultReply {
    const char *prefix;
    const char *reply;
};
const DefaultReply DEFAULT_REPLIES[] = {
    {"log ", "1 "},
    {"disk.wiper.enable ", "1 1"},
    {"disk.shrink ", "1 "},
};

/*
 * MayRestart --
 *	Tells the sub-commands that may be answered with a restart.
 * Results:
 *	True for send payload, receive payload and receive status.
 */
bool MayRestart(uint16_t op)
{
    return op == static_cast<uint16_t>(MessageOp::SendPayload) ||
           op == static_cast<uint16_t>(MessageOp::ReceivePayload) ||
           op == static_cast<uint16_t>(MessageOp::ReceiveStatus);
}

/*
 * SetHigh --
 *	Puts value into bits 31-16 of a register, keeping bits 15-0.
 * Results:
 *	None.
 * Side effects:
 *	Sets reg.
 */
void SetHigh(uint32_t &reg, uint16_t value)
{
    reg = (reg & 0xFFFFu) | (static_cast<uint32_t>(value) << 16);
}

} // namespace

/*
 * HostChannels::HostChannels --
 *	Makes a host with no channel, the default replies and no fault.
 * Results:
 *	None.
 */
HostChannels::HostChannels()
{
    for (const DefaultReply &entry : DEFAULT_REPLIES) {
        replies_[entry.prefix] = entry.reply;
    }
}

/*
 * HostChannels::SetReply --
 *	Sets the canned reply for requests starting with prefix, replacing an
 *	earlier one for the same prefix. The empty prefix matches every
 *	request that no longer prefix matches.
 * Results:
 *	None.
 * Side effects:
 *	Changes the reply table.
 */
void HostChannels::SetReply(std::string prefix, std::string reply)
{
    replies_[std::move(prefix)] = std::move(reply);
}

/*
 * HostChannels::ClearFaults --
 *	Ends every fault set with FailNext, RestartNext, RestartLastNext,
 *	RefuseOpens, RefuseCloses, ReplyKindNext and ReplySizeNext.
 * Results:
 *	None.
 * Side effects:
 *	The calls that follow meet no fault.
 */
void HostChannels::ClearFaults()
{
    failNext_ = 0;
    restartNext_ = 0;
    restartLastNext_ = 0;
    refuseOpens_ = false;
    refuseCloses_ = 0;
    replyKindNext_ = 0;
    replySizeNext_ = 0;
}

/*
 * HostChannels::AtLastPiece --
 *	Tells whether a call would take or hand out the last piece of the
 *	message in transfer.
 * Results:
 *	True for a send payload that completes the guest's message, or a
 *	receive payload (EBX = 1) that hands out the reply's last bytes.
 */
bool HostChannels::AtLastPiece(const Channel &channel, uint16_t op, const HostRegisters &regs) const
{
    if (op == static_cast<uint16_t>(MessageOp::SendPayload)) {
        return channel.sending && channel.expected - channel.incoming.size() <= 4;
    }
    return op == static_cast<uint16_t>(MessageOp::ReceivePayload) && regs.ebx == 1 &&
           channel.reply && channel.replyOffset < channel.replyLength &&
           channel.replyLength - channel.replyOffset <= 4;
}

/*
 * HostChannels::FindOp --
 *	Looks up the handler of a sub-command other than open.
 * Results:
 *	The member handler, or nullptr for open and unknown numbers.
 */
HostChannels::OpHandler HostChannels::FindOp(uint16_t op)
{
    static const OpHandler table[] = {
        nullptr, /* open: has no channel yet, handled by Open */
        &HostChannels::SendSize,
        &HostChannels::SendPayload,
        &HostChannels::ReceiveSize,
        &HostChannels::ReceivePayload,
        &HostChannels::ReceiveStatus,
        &HostChannels::Close,
    };
    return op < std::size(table) ? table[op] : nullptr;
}

/*
 * HostChannels::Handle --
 *	Applies one message host call (command 30, read or block form).
 * Results:
 *	None; ECX bits 31-16 hold the status, EDX bits 31-16 the new id or
 *	the reply kind where the sub-command has one, EBX its value.
 * Side effects:
 *	Changes the channels; records RPCI requests; may log a line.
 */
void HostChannels::Handle(HostRegisters &regs)
{
    uint16_t op = static_cast<uint16_t>(regs.ecx >> 16);
    uint16_t id = static_cast<uint16_t>(regs.edx >> 16);
    uint16_t status = 0;

    if (failNext_ > 0) {
        failNext_--;
    } else if (op == static_cast<uint16_t>(MessageOp::Open)) {
        status = Open(regs);
    } else if (OpHandler handler = FindOp(op); handler == nullptr) {
        Log("message call with unknown sub-command " + std::to_string(op));
    } else if (auto found = channels_.find(id); found == channels_.end()) {
        Log("message sub-command " + std::to_string(op) + " on channel " + std::to_string(id) +
            ", which is not open");
    } else if ((restartNext_ > 0 && MayRestart(op)) ||
               (restartLastNext_ > 0 && AtLastPiece(found->second, op, regs))) {
        /* The guest starts the whole send or receive again, from its size
         * step; forget the part of the transfer done so far. */
        if (restartNext_ > 0 && MayRestart(op)) {
            restartNext_--;
        } else {
            restartLastNext_--;
        }
        Channel &channel = found->second;
        if (op == static_cast<uint16_t>(MessageOp::SendPayload)) {
            channel.sending = false;
            channel.incoming.clear();
        } else {
            channel.replyOffset = 0;
        }
        status = MESSAGE_STATUS_RESTART;
    } else {
        status = (this->*handler)(found->second, id, regs);
    }
    SetHigh(regs.ecx, status);
}

/*
 * HostChannels::Open --
 *	Opens a channel for the protocol in EBX.
 * Results:
 *	The status; on success EDX bits 31-16 hold the new id.
 * Side effects:
 *	Adds a channel.
 */
uint16_t HostChannels::Open(HostRegisters &regs)
{
    uint32_t protocol = regs.ebx;
    if (refuseOpens_) {
        return 0;
    }
    if (protocol != MESSAGE_PROTOCOL_RPCI && protocol != MESSAGE_PROTOCOL_TCLO) {
        Log("open refused for unknown protocol " + Hex32(protocol));
        return 0;
    }
    if (channels_.size() >= HOSTSIM_MAX_CHANNELS) {
        Log("open refused: " + std::to_string(HOSTSIM_MAX_CHANNELS) + " channels already open");
        return 0;
    }
    /* Ids are handed out in turn, skipping 0 and those still open, so a
     * guest that confuses a closed channel with a new one is caught. */
    while (nextId_ == 0 || channels_.count(nextId_) != 0) {
        nextId_++;
    }
    uint16_t id = nextId_++;
    channels_[id].protocol = protocol;
    SetHigh(regs.edx, id);
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::SendSize --
 *	Starts a message from the guest of EBX bytes.
 * Results:
 *	The status.
 * Side effects:
 *	Drops a reply the guest never fetched; completes an empty message.
 */
uint16_t HostChannels::SendSize(Channel &channel, uint16_t id, HostRegisters &regs)
{
    if (regs.ebx > HOSTSIM_MAX_MESSAGE) {
        Log("channel " + std::to_string(id) + ": message of " + std::to_string(regs.ebx) +
            " bytes refused");
        return 0;
    }
    channel.sending = true;
    channel.expected = regs.ebx;
    channel.incoming.clear();
    channel.reply.reset();
    channel.replyOffset = 0;
    if (channel.expected == 0) {
        Complete(channel);
    }
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::SendPayload --
 *	Takes the next 1 to 4 bytes of the guest's message from EBX.
 * Results:
 *	The status.
 * Side effects:
 *	Completes the message with its last piece.
 */
uint16_t HostChannels::SendPayload(Channel &channel, uint16_t id, HostRegisters &regs)
{
    if (!channel.sending) {
        Log("channel " + std::to_string(id) + ": send payload without a send size");
        return 0;
    }
    size_t left = channel.expected - channel.incoming.size();
    size_t take = left < 4 ? left : 4;
    char piece[4];
    LittleEndian_Store(regs.ebx, piece);
    channel.incoming.append(piece, take);
    if (LittleEndian_Load(piece, take) != regs.ebx) {
        Log("channel " + std::to_string(id) + ": last send piece " + Hex32(regs.ebx) +
            " has bytes past the end");
    }
    if (channel.incoming.size() == channel.expected) {
        Complete(channel);
    }
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::ReceiveSize --
 *	Tells the guest whether a message waits, and its length.
 * Results:
 *	The status, with 0x0002 when a message waits; EDX bits 31-16 = 1,
 *	EBX = the length (0 when none waits).
 * Side effects:
 *	Starts handing out the waiting message from its first byte.
 */
uint16_t HostChannels::ReceiveSize(Channel &channel, uint16_t, HostRegisters &regs)
{
    SetHigh(regs.edx, MESSAGE_KIND_SIZE);
    if (!channel.reply) {
        regs.ebx = 0;
        return MESSAGE_STATUS_SUCCESS;
    }
    channel.replyOffset = 0;
    channel.replyLength = channel.reply->size();
    if (replySizeNext_ > 0) {
        replySizeNext_--;
        channel.replyLength = replySize_;
    }
    if (replyKindNext_ > 0) {
        replyKindNext_--;
        SetHigh(regs.edx, replyKind_);
    }
    regs.ebx = static_cast<uint32_t>(channel.replyLength);
    return MESSAGE_STATUS_SUCCESS | MESSAGE_STATUS_WAITING;
}

/*
 * HostChannels::DropFailedReceive --
 *	The guest reported that a receive failed (EBX = 0 in receive payload
 *	or receive status): the message is dropped.
 * Results:
 *	The success status.
 */
uint16_t HostChannels::DropFailedReceive(Channel &channel, uint16_t id)
{
    Log("channel " + std::to_string(id) + ": the guest reported a failed receive");
    channel.reply.reset();
    channel.replyOffset = 0;
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::ReceivePayload --
 *	Hands out the next 4 bytes of the waiting message (EBX = 1), or takes
 *	note of a failed receive (EBX = 0).
 * Results:
 *	The status; EDX bits 31-16 = 2 and EBX = the bytes, first byte
 *	lowest, when a piece was handed out.
 * Side effects:
 *	A failed receive drops the message.
 */
uint16_t HostChannels::ReceivePayload(Channel &channel, uint16_t id, HostRegisters &regs)
{
    if (regs.ebx == 0) {
        return DropFailedReceive(channel, id);
    }
    if (regs.ebx != 1 || !channel.reply || channel.replyOffset >= channel.replyLength) {
        Log("channel " + std::to_string(id) + ": receive payload with nothing left to send");
        return 0;
    }
    regs.ebx = TextPiece(*channel.reply, channel.replyOffset);
    channel.replyOffset += 4;
    SetHigh(regs.edx, MESSAGE_KIND_PAYLOAD);
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::ReceiveStatus --
 *	Ends a receive: EBX = 1, the guest has the whole message; EBX = 0, it
 *	failed.
 * Results:
 *	The status.
 * Side effects:
 *	Drops the message either way.
 */
uint16_t HostChannels::ReceiveStatus(Channel &channel, uint16_t id, HostRegisters &regs)
{
    if (regs.ebx == 0) {
        return DropFailedReceive(channel, id);
    }
    if (regs.ebx != 1 || !channel.reply || channel.replyOffset < channel.replyLength) {
        Log("channel " + std::to_string(id) + ": receive status before the whole message");
        return 0;
    }
    channel.reply.reset();
    channel.replyOffset = 0;
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::Close --
 *	Closes the channel.
 * Results:
 *	The status.
 * Side effects:
 *	Removes the channel; channel is gone on return.
 */
uint16_t HostChannels::Close(Channel &, uint16_t id, HostRegisters &)
{
    if (refuseCloses_ > 0) {
        refuseCloses_--;
        Log("channel " + std::to_string(id) + ": close refused");
        return 0;
    }
    channels_.erase(id);
    return MESSAGE_STATUS_SUCCESS;
}

/*
 * HostChannels::Complete --
 *	Acts on a whole message from the guest.
 * Results:
 *	None.
 * Side effects:
 *	RPCI: records the request, extends the log, queues the reply.
 *	TCLO: records a non-empty result, hands out the next queued request.
 */
void HostChannels::Complete(Channel &channel)
{
    channel.sending = false;
    std::string message = std::move(channel.incoming);
    channel.incoming.clear();
    if (channel.protocol != MESSAGE_PROTOCOL_RPCI) {
        if (!message.empty()) {
            tcloResults_.push_back(std::move(message));
        }
        if (!tcloQueue_.empty()) {
            channel.reply = std::move(tcloQueue_.front());
            channel.replyOffset = 0;
            tcloQueue_.pop_front();
        }
        return;
    }
    if (message.starts_with(LOG_PREFIX)) {
        logLines_.push_back(message.substr(LOG_PREFIX.size()));
    }
    channel.reply = ReplyFor(message);
    channel.replyOffset = 0;
    requests_.push_back(std::move(message));
}

/*
 * HostChannels::ReplyFor --
 *	Finds the canned reply of a request.
 * Results:
 *	The reply of the longest matching prefix, else "0 Unknown command".
 */
const std::string &HostChannels::ReplyFor(std::string_view request) const
{
    const std::string *best = nullptr;
    size_t bestLength = 0;
    for (const auto &[prefix, reply] : replies_) {
        if (request.starts_with(prefix) && (best == nullptr || prefix.size() > bestLength)) {
            best = &reply;
            bestLength = prefix.size();
        }
    }
    return best != nullptr ? *best : UNKNOWN_REPLY;
}

/*
 * HostChannels::Log --
 *	Writes one line to the log sink, if there is one.
 * Results:
 *	None.
 * Side effects:
 *	Whatever the sink does.
 */
void HostChannels::Log(std::string_view line) const
{
    if (log_) {
        log_(line);
    }
}
