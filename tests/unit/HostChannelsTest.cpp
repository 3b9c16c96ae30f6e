/*
 * HostChannelsTest.cpp --
 *
 *	The host's side of the message channel (HostChannels): opens per
 *	protocol, sizes and payloads both ways, status bits, reply kinds,
 *	restarts, faults, close, the canned RPCI replies and the log, and the
 *	guest's protocol violations. Driven through the host-call module's
 *	in-process seam by a plain guest client written here.
 */

#include "HostModelFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

/* ---------------------------------------------------------------------------
 * The message channel, host side. The helpers are a plain guest client that
 * checks every step, so a test states only what it is about.
 */

class HostChannelsTest : public LoggedHostModelTest {
protected:
    // The parts of the registers that the tests judge after one block call. What high means
    // depends on the sub-command: the new channel id after an open, the kind of reply after a
    // receive size or receive payload.
    struct Answer {
        bool ok;         /* EAX not 0xFFFFFFFF */
        uint16_t status; /* ECX bits 31-16 */
        uint16_t high;   /* EDX bits 31-16 */
        uint32_t ebx;
    };

    Answer Call(MessageOp op, uint16_t id, uint32_t ebx)
    {
        // EAX and the low half of EDX stay zero here because HostCall_Block puts the magic and the
        // port there itself. The sub-command travels above the command number in ECX, the channel
        // id in the high half of EDX.
        HostRegisters regs{0, ebx, HostCall_Ecx(HostCommand::Message, static_cast<uint16_t>(op)),
                           static_cast<uint32_t>(id) << 16};
        // The call stores the answer back into regs, so everything read below is the host's. The
        // two checks after it make sure that the host changed only the high halves of ECX and EDX.
        bool ok = HostCall_Block(regs);
        EXPECT_EQ(regs.ecx & 0xFFFF, HostCall_Ecx(HostCommand::Message));
        EXPECT_EQ(regs.edx & 0xFFFF, HOSTCALL_PORT);
        return {ok, static_cast<uint16_t>(regs.ecx >> 16), static_cast<uint16_t>(regs.edx >> 16),
                regs.ebx};
    }

    // The id comes back in the high half of EDX. It must not be 0, the value the tests pass as id
    // where no channel exists yet.
    uint16_t Open(uint32_t protocol = MESSAGE_PROTOCOL_RPCI)
    {
        Answer a = Call(MessageOp::Open, 0, protocol);
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.status, MESSAGE_STATUS_SUCCESS);
        EXPECT_NE(a.high, 0);
        return a.high;
    }

    // Takes up to four bytes from offset on, first byte lowest, with zeros above the end. For
    // "abcde" offset 0 gives 0x64636261 and offset 4 gives 0x00000065.
    static uint32_t Pack(std::string_view bytes, size_t offset)
    {
        uint32_t value = 0;
        for (size_t i = 0; i < 4 && offset + i < bytes.size(); i++) {
            // The step through uint8_t keeps a byte of 0x80 or more from being sign-extended over
            // the bytes above it.
            value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
        }
        return value;
    }

    // Announces the size, then sends one piece per started group of four bytes: "abcde" takes a
    // size call and two pieces. An empty message is the size call alone, since the loop does not
    // run.
    void Send(uint16_t id, std::string_view message)
    {
        EXPECT_EQ(Call(MessageOp::SendSize, id, static_cast<uint32_t>(message.size())).status,
                  MESSAGE_STATUS_SUCCESS);
        for (size_t offset = 0; offset < message.size(); offset += 4) {
            EXPECT_EQ(Call(MessageOp::SendPayload, id, Pack(message, offset)).status,
                      MESSAGE_STATUS_SUCCESS);
        }
    }

    /* Receives the waiting message; nullopt when none waits. */
    std::optional<std::string> Receive(uint16_t id)
    {
        Answer size = Call(MessageOp::ReceiveSize, id, 0);
        // The success bit is masked out rather than compared, because the waiting bit may be set
        // beside it.
        EXPECT_TRUE(size.status & MESSAGE_STATUS_SUCCESS);
        if (!(size.status & MESSAGE_STATUS_WAITING)) {
            return std::nullopt;
        }
        EXPECT_EQ(size.high, MESSAGE_KIND_SIZE);
        std::string message;
        while (message.size() < size.ebx) {
            Answer piece = Call(MessageOp::ReceivePayload, id, 1);
            EXPECT_EQ(piece.status, MESSAGE_STATUS_SUCCESS);
            EXPECT_EQ(piece.high, MESSAGE_KIND_PAYLOAD);
            // The size bounds the inner loop too, so the padding of the last piece is not taken:
            // of a 5-byte message the second piece gives one byte.
            for (int i = 0; i < 4 && message.size() < size.ebx; i++) {
                message += static_cast<char>(piece.ebx >> (8 * i));
            }
        }
        // EBX 1 reports a good receive. With 0 the host drops the reply as failed, as
        // FailedReceiveReportsDropTheReply shows.
        EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, MESSAGE_STATUS_SUCCESS);
        return message;
    }

    void Close(uint16_t id)
    {
        EXPECT_EQ(Call(MessageOp::Close, id, 0).status, MESSAGE_STATUS_SUCCESS);
    }

    /* One RPCI request on a fresh channel, as the toolbox's rpci does. */
    std::string Rpci(std::string_view request)
    {
        uint16_t id = Open();
        Send(id, request);
        std::optional<std::string> reply = Receive(id);
        // Closing comes before the reply is checked, so each request gives its channel back and a
        // long table of requests does not run into the limit on open channels.
        Close(id);
        EXPECT_TRUE(reply);
        return reply.value_or("(none)");
    }

    // The model comes from the base class, which is built before this member and destroyed after
    // it, so the back end does not outlive the model it calls.
    ScopedHostBackend seam{model.AsBackend()};
};

TEST_F(HostChannelsTest, RpciCannedReplies)
{
    model.Channels().SetReply("disk.", "0 no disks here");
    model.Channels().SetReply("disk.shrink", "1 shrunk");
    struct Case {
        std::string request;
        std::string reply;
    } cases[] = {
        {"log FreeBSD Toolbox: Toolbox Version: " ORLITH_BUILD_NAME " \n", "1 "},
        {"disk.wiper.enable ", "1 1"}, /* the default beats the shorter "disk." */
        {"disk.shrink ", "1 "},        /* the default "disk.shrink " is the longest */
        {"disk.shrinkage", "1 shrunk"},
        {"disk.other", "0 no disks here"},
        {"info-get guestinfo.x", "0 Unknown command"},
        {"", "0 Unknown command"},
        {"lo", "0 Unknown command"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Rpci(c.request), c.reply);
    }
    std::vector<std::string> requests;
    for (const Case &c : cases) {
        requests.push_back(c.request);
    }
    EXPECT_EQ(model.Channels().Requests(), requests);
    EXPECT_THAT(model.Channels().LogLines(),
                ElementsAre("FreeBSD Toolbox: Toolbox Version: " ORLITH_BUILD_NAME " \n"));
    EXPECT_EQ(model.Channels().OpenCount(), 0u);

    model.Channels().SetReply("", "1 anything");
    EXPECT_EQ(Rpci("info-get guestinfo.x"), "1 anything");
}

TEST_F(HostChannelsTest, OpenPerProtocol)
{
    struct Case {
        uint32_t protocol;
        bool opens;
    } cases[] = {
        {MESSAGE_PROTOCOL_RPCI, true},
        {MESSAGE_PROTOCOL_TCLO, true},
        {0x52504349, false}, /* "RPCI" with the letters the wrong way round */
        {0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protocol);
        // The plain Call is used because Open would fail the test on a refusal. Nothing is closed
        // here, so both accepted channels still count below.
        Answer a = Call(MessageOp::Open, 0, c.protocol);
        EXPECT_EQ(a.status == MESSAGE_STATUS_SUCCESS, c.opens);
    }
    EXPECT_EQ(model.Channels().OpenCount(), 2u);
    EXPECT_TRUE(Logged("unknown protocol 0x52504349"));
}

TEST_F(HostChannelsTest, IdsAreDistinctAndOpensAreLimited)
{
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < HOSTSIM_MAX_CHANNELS; i++) {
        ids.push_back(Open());
    }
    // Sorting brings equal ids side by side, where adjacent_find would see them.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    // With the table full, one close must free a place for the next open.
    Close(ids[0]);
    uint16_t again = Open();
    EXPECT_NE(again, ids[0]); /* a closed id is not handed out again at once */
}

TEST_F(HostChannelsTest, PayloadByteOrderBothWays)
{
    model.Channels().SetReply("abcde", "1 xyz");
    uint16_t id = Open();
    Send(id, "abcde");
    // The request is on record as soon as its last piece is in; no further call ends a message.
    EXPECT_EQ(model.Channels().Requests().back(), "abcde");

    Answer size = Call(MessageOp::ReceiveSize, id, 0);
    EXPECT_EQ(size.status, MESSAGE_STATUS_SUCCESS | MESSAGE_STATUS_WAITING);
    EXPECT_EQ(size.high, MESSAGE_KIND_SIZE);
    EXPECT_EQ(size.ebx, 5u);
    Answer first = Call(MessageOp::ReceivePayload, id, 1);
    // The reply "1 xyz" has the bytes 31 20 78 79 7A. The first four make 0x79782031, and the 7A
    // is left for a second piece.
    EXPECT_EQ(first.ebx, 0x79782031u); /* "1 xy", first byte lowest */
    Answer last = Call(MessageOp::ReceivePayload, id, 1);
    EXPECT_EQ(last.ebx, static_cast<uint32_t>('z')); /* zero above the last byte */
    EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, MESSAGE_STATUS_SUCCESS);
}

TEST_F(HostChannelsTest, NothingWaitingAndEmptyMessages)
{
    uint16_t id = Open();
    Answer none = Call(MessageOp::ReceiveSize, id, 0);
    // Success without the waiting bit means no message. An empty message, below, has the waiting
    // bit and size 0.
    EXPECT_EQ(none.status, MESSAGE_STATUS_SUCCESS);

    /* The empty request is complete with its size alone. */
    model.Channels().SetReply("", "");
    EXPECT_EQ(Call(MessageOp::SendSize, id, 0).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_THAT(model.Channels().Requests(), ElementsAre(""));
    Answer empty = Call(MessageOp::ReceiveSize, id, 0);
    EXPECT_EQ(empty.status, MESSAGE_STATUS_SUCCESS | MESSAGE_STATUS_WAITING);
    EXPECT_EQ(empty.ebx, 0u);
    // A reply of size 0 has no pieces, so the status may follow the size at once. After it nothing
    // waits any more.
    EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_FALSE(Receive(id));
}

// On this protocol the guest's sends fetch the host's queued requests. Each send returns the
// result of the last request and asks for the next, and the empty sends are mere polls, not kept
// as results.
TEST_F(HostChannelsTest, TcloHandsOutQueuedRequestsAndKeepsTheResults)
{
    uint16_t id = Open(MESSAGE_PROTOCOL_TCLO);
    Send(id, "");
    EXPECT_FALSE(Receive(id));
    model.Channels().QueueTclo("set x 1");
    model.Channels().QueueTclo("reset");
    Send(id, "");
    EXPECT_EQ(Receive(id), "set x 1");
    Send(id, "OK 1");
    EXPECT_EQ(Receive(id), "reset");
    Send(id, "OK ATR toolbox");
    EXPECT_FALSE(Receive(id));
    Close(id);
    // Requests holds what came over RPCI channels, so the traffic of this channel must not show
    // there.
    EXPECT_TRUE(model.Channels().Requests().empty());
    EXPECT_THAT(model.Channels().TcloResults(), ElementsAre("OK 1", "OK ATR toolbox"));
}

TEST_F(HostChannelsTest, RestartDuringSendStartsTheMessageAgain)
{
    uint16_t id = Open();
    model.Channels().RestartNext(1);
    EXPECT_EQ(Call(MessageOp::SendSize, id, 8).status, MESSAGE_STATUS_SUCCESS);
    // The restart was armed before the send size, which still went through; the first piece takes
    // it. The host then forgets the announced size.
    Answer restart = Call(MessageOp::SendPayload, id, Pack("log ", 0));
    EXPECT_EQ(restart.status, MESSAGE_STATUS_RESTART);

    /* A piece without a new size is out of order now. */
    EXPECT_EQ(Call(MessageOp::SendPayload, id, Pack("abcd", 0)).status, 0);
    Send(id, "log abcd");
    // The broken first try leaves no request behind; just the complete second one is on record.
    EXPECT_THAT(model.Channels().Requests(), ElementsAre("log abcd"));
    EXPECT_EQ(Receive(id), "1 ");
}

TEST_F(HostChannelsTest, RestartDuringReceiveHandsOutTheWholeReplyAgain)
{
    for (MessageOp where : {MessageOp::ReceivePayload, MessageOp::ReceiveStatus}) {
        SCOPED_TRACE(static_cast<int>(where));
        uint16_t id = Open();
        Send(id, "log x");
        Answer size = Call(MessageOp::ReceiveSize, id, 0);
        EXPECT_EQ(size.ebx, 2u);
        // "1 " is 2 bytes and so one piece. It must be fetched before the receive status, which
        // would otherwise be refused as too early instead of meeting the restart.
        if (where == MessageOp::ReceiveStatus) {
            EXPECT_EQ(Call(MessageOp::ReceivePayload, id, 1).status, MESSAGE_STATUS_SUCCESS);
        }
        model.Channels().RestartNext(1);
        EXPECT_EQ(Call(where, id, 1).status, MESSAGE_STATUS_RESTART);
        // Receive starts over with the receive size and must get both bytes, although the reply
        // may already have been handed out once.
        EXPECT_EQ(Receive(id), "1 ");
        Close(id);
    }
}

TEST_F(HostChannelsTest, RestartFaultSparesOtherSubCommands)
{
    // Armed before the open, the restart must outlast both the open and the send size, and strike
    // at the first payload.
    model.Channels().RestartNext(1);
    uint16_t id = Open();
    EXPECT_EQ(Call(MessageOp::SendSize, id, 1).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_EQ(Call(MessageOp::SendPayload, id, 'x').status, MESSAGE_STATUS_RESTART);
    Send(id, "x");
    EXPECT_EQ(Receive(id), "0 Unknown command");
}

TEST_F(HostChannelsTest, FailFaultAndRefusedOpens)
{
    // Unlike a restart, this fault takes the next calls whatever their sub-command, here two opens
    // and further down a close.
    model.Channels().FailNext(2);
    EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    EXPECT_EQ(model.Channels().OpenCount(), 0u);
    uint16_t id = Open();

    model.Channels().FailNext(1);
    EXPECT_EQ(Call(MessageOp::Close, id, 0).status, 0);
    EXPECT_EQ(model.Channels().OpenCount(), 1u); /* a refused close leaves it open */
    Close(id);

    // Refused opens have no count: they last until ClearFaults, which must also cancel the two
    // counted faults armed below, or the final request would fail at one of its steps.
    model.Channels().RefuseOpens();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Call(MessageOp::Open, 0, MESSAGE_PROTOCOL_RPCI).status, 0);
    }
    model.Channels().FailNext(5);
    model.Channels().RestartNext(5);
    model.Channels().ClearFaults();
    EXPECT_EQ(Rpci("log y"), "1 ");
}

TEST_F(HostChannelsTest, FailedReceiveReportsDropTheReply)
{
    for (MessageOp report : {MessageOp::ReceivePayload, MessageOp::ReceiveStatus}) {
        SCOPED_TRACE(static_cast<int>(report));
        logged.clear();
        uint16_t id = Open();
        Send(id, "log z");
        Call(MessageOp::ReceiveSize, id, 0);
        // EBX 0 reports that the guest's receive failed. The host accepts the report itself with
        // success, logs it and throws the reply away, so the next receive finds nothing.
        EXPECT_EQ(Call(report, id, 0).status, MESSAGE_STATUS_SUCCESS);
        EXPECT_TRUE(Logged("failed receive"));
        EXPECT_FALSE(Receive(id));
        Close(id);
    }
}

TEST_F(HostChannelsTest, ProtocolViolationsAreRefusedAndLogged)
{
    // All cases share this channel. Each is refused with status 0, yet the channel stays open and
    // usable for the steps after the loop.
    uint16_t id = Open();
    struct Case {
        MessageOp op;
        uint16_t id;
        uint32_t ebx;
        const char *logged;
    } cases[] = {
        {MessageOp::SendPayload, id, 0x41414141, "without a send size"},
        {MessageOp::SendSize, 0x7777, 4, "not open"},
        {MessageOp::SendSize, id, HOSTSIM_MAX_MESSAGE + 1, "refused"},
        {static_cast<MessageOp>(9), id, 0, "unknown sub-command 9"},
        {MessageOp::ReceivePayload, id, 1, "nothing left"},
        {MessageOp::ReceiveStatus, id, 1, "before the whole message"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        logged.clear();
        EXPECT_EQ(Call(c.op, c.id, c.ebx).status, 0);
        EXPECT_TRUE(Logged(c.logged));
    }

    /* Stray bytes above the end of a last piece are logged but taken. */
    logged.clear();
    EXPECT_EQ(Call(MessageOp::SendSize, id, 1).status, MESSAGE_STATUS_SUCCESS);
    // The size is 1, so just the lowest byte, 0x78 or "x", belongs to the message; the three 0x58
    // above it are the stray ones.
    EXPECT_EQ(Call(MessageOp::SendPayload, id, 0x58585878).status, MESSAGE_STATUS_SUCCESS);
    EXPECT_TRUE(Logged("bytes past the end"));
    EXPECT_EQ(model.Channels().Requests().back(), "x");

    /* Receive status before every piece was handed out. */
    model.Channels().SetReply("x", "1 long reply");
    Send(id, "x");
    Call(MessageOp::ReceiveSize, id, 0);
    // The reply has 12 bytes, three pieces, of which one is taken here.
    Call(MessageOp::ReceivePayload, id, 1);
    EXPECT_EQ(Call(MessageOp::ReceiveStatus, id, 1).status, 0);

    // A reply that is only partly read does not hinder the close. The second close meets an id
    // that is no longer open.
    Close(id);
    EXPECT_EQ(Call(MessageOp::Close, id, 0).status, 0);
}

} // namespace
