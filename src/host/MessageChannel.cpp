/*
 * MessageChannel.cpp --
 *
 *	The guest side of the message channel (MessageChannel.h).
 */

#include "host/MessageChannel.h"

#include "host/HostCall.h"
#include "host/LittleEndian.h"

#include <algorithm>
#include <new>

namespace {

/* What one message host call answered. */
struct MessageAnswer {
    bool called;     /* false: the host call itself failed */
    uint16_t status; /* ECX bits 31-16 */
    uint16_t high;   /* EDX bits 31-16: new id or reply kind */
    uint32_t value;  /* EBX */

    bool Succeeded() const { return called && (status & MESSAGE_STATUS_SUCCESS) != 0; }
    bool Restart() const { return (status & MESSAGE_STATUS_RESTART) != 0; }
};

/*
 * MessageCall --
 *	Makes one message host call: sub-command op on channel id with ebx.
 * Results:
 *	The answer.
 * Side effects:
 *	Whatever op does on the host.
 */
MessageAnswer MessageCall(MessageOp op, uint16_t id, uint32_t ebx)
{
    HostRegisters regs = {0, ebx, HostCall_Ecx(HostCommand::Message, static_cast<uint16_t>(op)),
                          static_cast<uint32_t>(id) << 16};
    bool called = HostCall_Block(regs);
    return {called, static_cast<uint16_t>(regs.ecx >> 16), static_cast<uint16_t>(regs.edx >> 16),
            regs.ebx};
}

/*
 * CallBudget --
 *	The host calls one operation may still make: MESSAGE_CALL_BUDGET times
 *	the calls of the largest message it carries, counted from its first
 *	call.
 */
class CallBudget {
public:
    /* Budget for an operation on a message that needs calls host calls. */
    explicit CallBudget(uint64_t calls) { Allow(calls); }

    /* The operation's message needs calls host calls; raises the limit when
     * that is more than any message before it in the operation needed. */
    void Allow(uint64_t calls) { limit_ = std::max(limit_, calls * MESSAGE_CALL_BUDGET); }

    /* Takes one call; false when none is left. */
    bool Take()
    {
        if (used_ >= limit_) {
            return false;
        }
        used_++;
        return true;
    }

private:
    uint64_t limit_ = 0;
    uint64_t used_ = 0;
};

/*
 * PieceCalls --
 *	Counts the payload calls of a message.
 * Results:
 *	The host calls a message of length bytes needs besides the size
 *	step: one per piece of four bytes.
 */
uint64_t PieceCalls(uint64_t length)
{
    return (length + 3) / 4;
}

/* How one payload or status call of a transfer went. */
enum class StepResult {
    Done,    /* the host took or gave the piece */
    Restart, /* the host asked to start the transfer again */
    Failed,  /* the budget was spent, the call failed or the host refused */
};

/*
 * TransferStep --
 *	Makes one payload or status call of a transfer, its call taken from
 *	the operation's budget: sub-command op on the channel with ebx.
 * Results:
 *	How the step went; *answer holds the host's answer when a call was
 *	made.
 * Side effects:
 *	One host call, none when the budget is spent.
 */
StepResult TransferStep(CallBudget &budget, MessageOp op, uint16_t id, uint32_t ebx,
                        MessageAnswer *answer)
{
    if (!budget.Take()) {
        return StepResult::Failed;
    }
    *answer = MessageCall(op, id, ebx);
    if (answer->Succeeded()) {
        return StepResult::Done;
    }
    return answer->called && answer->Restart() ? StepResult::Restart : StepResult::Failed;
}

/* How a receive attempt ended. */
enum class ReceiveOutcome {
    Done,    /* *received is filled */
    Failed,  /* failed before any payload: the host is not told */
    Report,  /* failed during or after the payload: the host is told */
    Restart, /* the host asked to start again */
};

/*
 * AttemptEnd --
 *	Maps a payload or status step that was not done to the end of the
 *	receive attempt.
 * Results:
 *	Restart when the host asked for one, else Report.
 */
ReceiveOutcome AttemptEnd(StepResult step)
{
    return step == StepResult::Restart ? ReceiveOutcome::Restart : ReceiveOutcome::Report;
}

/*
 * GrowBuffer --
 *	Makes room for size message bytes and the zero byte after them.
 * Results:
 *	False when size is beyond our bound (a size of 0xFFFFFFFF, whose
 *	size + 1 does not fit 32 bits, among them) or memory ran out; the old
 *	buffer stays then.
 * Side effects:
 *	Replaces a buffer that is too small with one of exactly size + 1.
 */
bool GrowBuffer(MessageChannel &channel, uint32_t size)
{
    if (size > MESSAGE_MAX_RECEIVE) {
        return false;
    }
    if (channel.capacity >= size + 1) {
        return true;
    }
    std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[size + 1]);
    if (!bigger) {
        return false;
    }
    channel.buffer = std::move(bigger);
    channel.capacity = size + 1;
    return true;
}

/*
 * ReceiveOnce --
 *	One attempt at a receive, from its size step, its calls taken from
 *	the operation's budget; a spent budget fails it as a refused piece
 *	does.
 * Results:
 *	The outcome; *outstanding tells the failure report whether message
 *	bytes were still to come.
 * Side effects:
 *	Host calls; the buffer.
 */
ReceiveOutcome ReceiveOnce(MessageChannel &channel, MessageReceived *received,
                           uint32_t *outstanding, CallBudget &budget)
{
    *outstanding = 0;
    if (!budget.Take()) {
        return ReceiveOutcome::Report;
    }
    MessageAnswer size = MessageCall(MessageOp::ReceiveSize, channel.id, 0);
    if (!size.Succeeded()) {
        return ReceiveOutcome::Failed;
    }
    if ((size.status & MESSAGE_STATUS_WAITING) == 0) {
        *received = {};
        return ReceiveOutcome::Done;
    }
    if (size.high != MESSAGE_KIND_SIZE) {
        return ReceiveOutcome::Failed;
    }
    uint32_t length = size.value;
    *outstanding = length;
    if (!GrowBuffer(channel, length)) {
        return ReceiveOutcome::Report;
    }
    budget.Allow(2 + PieceCalls(length));
    unsigned char *out = channel.buffer.get();
    while (*outstanding > 0) {
        MessageAnswer piece;
        StepResult step = TransferStep(budget, MessageOp::ReceivePayload, channel.id, 1, &piece);
        if (step != StepResult::Done) {
            return AttemptEnd(step);
        }
        if (piece.high != MESSAGE_KIND_PAYLOAD) {
            return ReceiveOutcome::Report;
        }
        uint32_t take = *outstanding < 4 ? *outstanding : 4;
        LittleEndian_Store(piece.value, out, take);
        out += take;
        *outstanding -= take;
    }
    channel.buffer[length] = 0;
    MessageAnswer status;
    StepResult step = TransferStep(budget, MessageOp::ReceiveStatus, channel.id, 1, &status);
    if (step != StepResult::Done) {
        return AttemptEnd(step);
    }
    *received = {channel.buffer.get(), length};
    return ReceiveOutcome::Done;
}

} // namespace

/*
 * MessageChannel_Open --
 *	Opens a channel for protocol.
 * Results:
 *	The channel, or nullptr when the host refused or memory ran out.
 * Side effects:
 *	One host call.
 */
std::unique_ptr<MessageChannel> MessageChannel_Open(uint32_t protocol)
{
    std::unique_ptr<MessageChannel> channel(new (std::nothrow) MessageChannel);
    if (!channel) {
        return nullptr;
    }
    MessageAnswer open = MessageCall(MessageOp::Open, 0, protocol);
    if (!open.Succeeded()) {
        return nullptr;
    }
    channel->id = open.high;
    return channel;
}

/*
 * MessageChannel_Send --
 *	Sends bytes as one message: 1 + ceil(n / 4) host calls, more when the
 *	host asks for restarts, never more than MESSAGE_CALL_BUDGET times that.
 *	A restart sends the whole message again from its size step; once the
 *	budget is spent the send fails, as it does when the host refuses a
 *	piece.
 * Results:
 *	True when the host took the whole message.
 * Side effects:
 *	Host calls.
 */
bool MessageChannel_Send(MessageChannel &channel, std::span<const unsigned char> bytes)
{
    uint32_t length = static_cast<uint32_t>(bytes.size());
    if (bytes.size() != length) {
        return false;
    }
    CallBudget budget(1 + PieceCalls(length));
    for (uint32_t restarts = 0; restarts <= MESSAGE_MAX_RESTARTS; restarts++) {
        if (!budget.Take() || !MessageCall(MessageOp::SendSize, channel.id, length).Succeeded()) {
            return false;
        }
        size_t offset = 0;
        bool restart = false;
        while (offset < bytes.size() && !restart) {
            /* The next piece: four bytes, or the 1 to 3 that are left with
             * zeros above. */
            uint32_t value = LittleEndian_Load(bytes.data() + offset, bytes.size() - offset);
            MessageAnswer piece;
            switch (TransferStep(budget, MessageOp::SendPayload, channel.id, value, &piece)) {
            case StepResult::Done: offset += 4; break;
            case StepResult::Restart: restart = true; break;
            case StepResult::Failed: return false;
            }
        }
        if (!restart) {
            return true;
        }
    }
    return false;
}

/*
 * MessageChannel_Receive --
 *	Receives the message waiting on the channel, if any: 2 + ceil(n / 4)
 *	host calls, one when none is waiting; with restarts never more than
 *	MESSAGE_CALL_BUDGET times the calls of the largest message announced,
 *	and one more to report the failure. A restart receives again from the
 *	size step; the bytes received so far are overwritten.
 * Results:
 *	True with *received filled (length 0 when none was waiting), or false.
 *	After a failure during or after the payload, the host was told.
 * Side effects:
 *	Host calls; may grow the channel's buffer to exactly length + 1 bytes.
 *	When it cannot grow, the old buffer stays.
 */
bool MessageChannel_Receive(MessageChannel &channel, MessageReceived *received)
{
    uint32_t outstanding = 0;
    ReceiveOutcome outcome = ReceiveOutcome::Restart;
    CallBudget budget(2);
    for (uint32_t attempt = 0;
         outcome == ReceiveOutcome::Restart && attempt <= MESSAGE_MAX_RESTARTS; attempt++) {
        outcome = ReceiveOnce(channel, received, &outstanding, budget);
    }
    if (outcome == ReceiveOutcome::Done) {
        return true;
    }
    if (outcome == ReceiveOutcome::Failed) {
        return false;
    }
    /* A failure during or after the payload, restarts without end, or the
     * budget spent: tell the host that the receive failed; its answer
     * changes nothing. */
    if (outstanding > 0) {
        MessageCall(MessageOp::ReceivePayload, channel.id, 0);
    } else {
        MessageCall(MessageOp::ReceiveStatus, channel.id, 0);
    }
    return false;
}

/*
 * MessageChannel_Close --
 *	Closes the channel.
 * Results:
 *	True when the host closed it: the buffer is released, and the caller
 *	releases the record. False when the host refused: the channel stays
 *	as it was, open and usable.
 * Side effects:
 *	One host call.
 */
bool MessageChannel_Close(MessageChannel &channel)
{
    if (!MessageCall(MessageOp::Close, channel.id, 0).Succeeded()) {
        return false;
    }
    channel.buffer.reset();
    channel.capacity = 0;
    return true;
}
