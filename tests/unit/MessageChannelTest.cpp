/*
 * MessageChannelTest.cpp --
 *
 *	The guest side of the message channel against the simulated host,
 *	served in process. A test may change an answer of the host after the
 *	model gave it, to play a host that breaks the protocol; every message
 *	call is recorded (sub-command and EBX as the guest sent them).
 */

#include "host/MessageChannel.h"
#include "HostModelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One message call as the guest made it. The defaulted comparison lets a test check a whole
// sequence of calls against a list.
struct SentCall {
    MessageOp op;
    uint32_t ebx;
    bool operator==(const SentCall &) const = default;
};

class MessageChannelTest : public LoggedHostModelTest {
protected:
    void SetUp() override
    {
        // The base class installs the log, which would otherwise stay empty for these tests.
        LoggedHostModelTest::SetUp();
        backend = std::make_unique<ScopedHostBackend>([this](HostAccess form, HostRegisters &regs) {
            MessageOp op = static_cast<MessageOp>(regs.ecx >> 16);
            // Recorded before the model runs, because the answer overwrites the same registers.
            sent.push_back({op, regs.ebx});
            model.Handle(form, regs);
            // The model has already acted by now, so a changed answer alters what the guest sees
            // but not what the model did.
            if (tweak) {
                tweak(op, regs);
            }
        });
    }

    /* Sets ECX bits 31-16 or EDX bits 31-16 of an answer. */
    static void SetStatus(HostRegisters &regs, uint16_t status)
    {
        // Only the high half is replaced; the low half stays as the model left it.
        regs.ecx = (regs.ecx & 0xFFFF) | static_cast<uint32_t>(status) << 16;
    }
    static void SetHigh(HostRegisters &regs, uint16_t value)
    {
        regs.edx = (regs.edx & 0xFFFF) | static_cast<uint32_t>(value) << 16;
    }

    std::unique_ptr<MessageChannel> Open()
    {
        std::unique_ptr<MessageChannel> channel = MessageChannel_Open(MESSAGE_PROTOCOL_RPCI);
        EXPECT_NE(channel, nullptr);
        // Forgets the opening call, so the tests count only the calls of the operation they look
        // at.
        sent.clear();
        return channel;
    }

    static bool Send(MessageChannel &channel, std::string_view text)
    {
        return MessageChannel_Send(
            channel, {reinterpret_cast<const unsigned char *>(text.data()), text.size()});
    }

    /* Sends a request whose canned reply is reply, and clears the record. */
    void Request(MessageChannel &channel, const std::string &reply)
    {
        // The number makes every request text new, so each has its own canned reply. After the
        // send that reply waits at the host for the next MessageChannel_Receive.
        std::string request = "test." + std::to_string(requests++);
        model.Channels().SetReply(request, reply);
        EXPECT_TRUE(Send(channel, request));
        sent.clear();
    }

    static std::string Text(const MessageReceived &received)
    {
        return std::string(reinterpret_cast<const char *>(received.bytes), received.length);
    }

    std::vector<SentCall> sent;
    std::function<void(MessageOp, HostRegisters &)> tweak;
    // Declared after the record and the tweak, so it goes away first and no host call can reach
    // its lambda once they are gone.
    std::unique_ptr<ScopedHostBackend> backend;
    int requests = 0;
};

TEST_F(MessageChannelTest, SendsInPiecesOfFourBytes)
{
    auto channel = Open();
    EXPECT_TRUE(Send(*channel, ""));
    // An empty message is complete with its size call; no payload call follows.
    EXPECT_EQ(sent, (std::vector<SentCall>{{MessageOp::SendSize, 0}}));

    sent.clear();
    EXPECT_TRUE(Send(*channel, "log x"));
    // The bytes of "log " are 6C 6F 67 20, lowest first, which gives 0x20676F6C. The fifth byte
    // goes alone in a second piece.
    EXPECT_EQ(sent, (std::vector<SentCall>{{MessageOp::SendSize, 5},
                                           {MessageOp::SendPayload, 0x20676F6C},
                                           {MessageOp::SendPayload, 'x'}}));
    EXPECT_EQ(model.Channels().LogLines(), std::vector<std::string>{"x"});
}

TEST_F(MessageChannelTest, RestartSendsTheWholeMessageAgain)
{
    auto channel = Open();
    model.Channels().RestartNext(1);
    EXPECT_TRUE(Send(*channel, "log restarted"));
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1].op, MessageOp::SendPayload);
    EXPECT_EQ(sent[2], (SentCall{MessageOp::SendSize, 13}));
    // The size and one payload call that is answered with a restart, then the size again and four
    // pieces for 13 bytes: seven calls.
    EXPECT_EQ(sent.size(), 2 + 1 + 4u);
    EXPECT_EQ(model.Channels().Requests(), std::vector<std::string>{"log restarted"});
}

TEST_F(MessageChannelTest, ReceivesWaitingEmptyAndNoMessage)
{
    auto channel = Open();
    MessageReceived received;

    /* Nothing waiting: one call, length 0, the buffer untouched. */
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    EXPECT_EQ(received.length, 0u);
    EXPECT_EQ(sent, (std::vector<SentCall>{{MessageOp::ReceiveSize, 0}}));
    EXPECT_EQ(channel->buffer, nullptr);

    /* A message of 0 bytes (status 0x0003): no payload, status 1. */
    Request(*channel, "");
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    EXPECT_EQ(received.length, 0u);
    // Unlike the case with nothing waiting, an empty message must still be acknowledged with a
    // status call.
    EXPECT_EQ(sent,
              (std::vector<SentCall>{{MessageOp::ReceiveSize, 0}, {MessageOp::ReceiveStatus, 1}}));

    /* Five bytes: the last piece stores only the byte still outstanding. */
    Request(*channel, "1 abc");
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    EXPECT_EQ(Text(received), "1 abc");
    // A zero is kept behind the message, outside its length, which is why the buffer needs one
    // byte more than the message.
    EXPECT_EQ(received.bytes[5], 0);
    EXPECT_EQ(sent.size(), 2 + 2u);
}

TEST_F(MessageChannelTest, BufferGrowsToTheLargestMessageAndStays)
{
    auto channel = Open();
    MessageReceived received;
    Request(*channel, std::string(100, 'a'));
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    const unsigned char *buffer = channel->buffer.get();
    Request(*channel, std::string(10, 'b'));
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    EXPECT_EQ(Text(received), std::string(10, 'b'));
    // 100 bytes and the closing zero. The shorter message reuses the same memory, so neither the
    // pointer nor the capacity may change.
    EXPECT_EQ(channel->capacity, 101u);
    EXPECT_EQ(channel->buffer.get(), buffer);
}

TEST_F(MessageChannelTest, WrongReplyKindIsReportedToTheHost)
{
    auto channel = Open();
    Request(*channel, "1 12345678");
    tweak = [](MessageOp op, HostRegisters &regs) {
        // EBX holds the host's answer here, not the guest's argument, so only an answer that
        // carries data gets the wrong kind.
        if (op == MessageOp::ReceivePayload && regs.ebx != 0) {
            SetHigh(regs, MESSAGE_KIND_SIZE);
        }
    };
    MessageReceived received;
    EXPECT_FALSE(MessageChannel_Receive(*channel, &received));
    // A payload call with EBX 1 asks for a piece; one with EBX 0 tells the host that the receive
    // failed. The guest stops at the first wrong piece.
    EXPECT_EQ(sent, (std::vector<SentCall>{{MessageOp::ReceiveSize, 0},
                                           {MessageOp::ReceivePayload, 1},
                                           {MessageOp::ReceivePayload, 0}}));
}

TEST_F(MessageChannelTest, SizesBeyondTheBoundFailWithTheOldBufferKept)
{
    auto channel = Open();
    MessageReceived received;
    Request(*channel, "1 first");
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    const unsigned char *buffer = channel->buffer.get();

    // Adding one for the closing zero to 0xFFFFFFFF would wrap to 0, so the bound has to be
    // checked before that sum is used. The last value is the first one just over the bound.
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF0u, MESSAGE_MAX_RECEIVE + 1}) {
        SCOPED_TRACE(size);
        Request(*channel, "1 x");
        tweak = [size](MessageOp op, HostRegisters &regs) {
            if (op == MessageOp::ReceiveSize) {
                regs.ebx = size;
            }
        };
        EXPECT_FALSE(MessageChannel_Receive(*channel, &received));
        tweak = nullptr;
        // The size is refused before any piece is asked for; the only further call reports the
        // failure.
        EXPECT_EQ(sent, (std::vector<SentCall>{{MessageOp::ReceiveSize, 0},
                                               {MessageOp::ReceivePayload, 0}}));
        EXPECT_EQ(channel->buffer.get(), buffer);
        // Still the 7 bytes of "1 first" and the closing zero.
        EXPECT_EQ(channel->capacity, 8u);
    }

    /* The largest message that is taken. */
    Request(*channel, std::string(MESSAGE_MAX_RECEIVE, 'm'));
    ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
    EXPECT_EQ(received.length, MESSAGE_MAX_RECEIVE);
    EXPECT_EQ(channel->capacity, MESSAGE_MAX_RECEIVE + 1);
}

TEST_F(MessageChannelTest, RefusedCloseLeavesTheChannelUsable)
{
    auto channel = Open();
    // The host refuses just the next call, which is the close. The guest must not drop its side of
    // the channel then, or the later send and second close could not work.
    model.Channels().FailNext(1);
    EXPECT_FALSE(MessageChannel_Close(*channel));
    EXPECT_TRUE(Send(*channel, "log still open"));
    EXPECT_TRUE(MessageChannel_Close(*channel));
    EXPECT_EQ(model.Channels().OpenCount(), 0u);
}

/*
 * A host that restarts every transfer at its last piece: each operation
 * fails within MESSAGE_CALL_BUDGET times the calls its message needs (and
 * the one call that reports a failed receive), long before 64 restarts of
 * the whole message. One such restart alone is survived.
 */
TEST_F(MessageChannelTest, BudgetEndsAHostThatRestartsAtTheLastPiece)
{
    for (uint32_t length : {1u, 5u, 1000u, MESSAGE_MAX_RECEIVE}) {
        SCOPED_TRACE(length);
        auto channel = Open();
        Request(*channel, std::string(length, 'r'));
        // Rounded up: 5 bytes take 2 pieces and 1000 take 250.
        uint64_t pieces = (length + 3) / 4;
        MessageReceived received;

        model.Channels().RestartLastNext(1);
        ASSERT_TRUE(MessageChannel_Receive(*channel, &received));
        EXPECT_EQ(received.length, length);
        // Two rounds of size and pieces, then one status call. For 5 bytes that is 2 * (1 + 2) + 1
        // = 7.
        EXPECT_EQ(sent.size(), 2 * (1 + pieces) + 1);

        Request(*channel, std::string(length, 'r'));
        // From here every last piece is answered with a restart, for the send below as well, until
        // ClearFaults.
        model.Channels().RestartLastNext(UINT32_MAX);
        EXPECT_FALSE(MessageChannel_Receive(*channel, &received));
        // An untroubled receive needs the size, the pieces and the status, hence 2 + pieces; the
        // one call beyond the budget reports the failure. The lower bound makes sure that at least
        // three full rounds are tried before giving up.
        EXPECT_LE(sent.size(), MESSAGE_CALL_BUDGET * (2 + pieces) + 1);
        EXPECT_GE(sent.size(), 3 * (1 + pieces));
        EXPECT_EQ(sent.back().ebx, 0u); /* the host was told */

        sent.clear();
        // "log " takes 4 bytes itself, so the text is cut to keep the request within
        // HOSTSIM_MAX_MESSAGE.
        std::string request = "log " + std::string(std::min(length, HOSTSIM_MAX_MESSAGE - 4), 's');
        // Sending has no closing status call: "log s" is 5 bytes and takes 1 + 2 = 3 calls.
        uint64_t sendCalls = 1 + (request.size() + 3) / 4;
        EXPECT_FALSE(Send(*channel, request));
        EXPECT_LE(sent.size(), MESSAGE_CALL_BUDGET * sendCalls);
        EXPECT_GE(sent.size(), 3 * sendCalls);

        model.Channels().ClearFaults();
        sent.clear();
        model.Channels().RestartLastNext(1);
        EXPECT_TRUE(Send(*channel, request));
        // One full round lost to the restart and one that succeeds.
        EXPECT_EQ(sent.size(), 2 * sendCalls);
        EXPECT_TRUE(MessageChannel_Close(*channel));
    }
}

/*
 * A hostile host: each operation ends as a failure within a bounded number
 * of host calls, whatever the host keeps answering.
 */
TEST_F(MessageChannelTest, HostileHostEndsEveryOperationInBoundedCalls)
{
    // At most three calls for each try, the first try and every allowed restart included, and one
    // more to report the failure.
    constexpr size_t bound = (MESSAGE_MAX_RESTARTS + 1) * 3 + 1;
    struct Case {
        const char *what;
        std::function<void(MessageOp, HostRegisters &)> answer;
    } cases[] = {
        {"restart at every step that may ask for one",
         [](MessageOp op, HostRegisters &regs) {
             if (op != MessageOp::SendSize && op != MessageOp::ReceiveSize) {
                 SetStatus(regs, MESSAGE_STATUS_RESTART);
             }
         }},
        {"restart, and a size always waiting",
         [](MessageOp op, HostRegisters &regs) {
             // With a size of 4 always on offer, every restart leads into a new round instead of
             // ending at an empty queue.
             if (op == MessageOp::ReceiveSize) {
                 SetStatus(regs, MESSAGE_STATUS_SUCCESS | MESSAGE_STATUS_WAITING);
                 SetHigh(regs, MESSAGE_KIND_SIZE);
                 regs.ebx = 4;
             } else {
                 SetStatus(regs, MESSAGE_STATUS_RESTART);
             }
         }},
        {"success never set", [](MessageOp, HostRegisters &regs) { SetStatus(regs, 0x00FE); }},
        {"every call failed", [](MessageOp, HostRegisters &regs) { regs.eax = HOSTCALL_FAILED; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto channel = Open();
        Request(*channel, "1 reply");
        // Set only after Request, whose own send needs honest answers.
        tweak = c.answer;
        MessageReceived received;
        EXPECT_FALSE(MessageChannel_Receive(*channel, &received));
        EXPECT_LE(sent.size(), bound);
        sent.clear();
        EXPECT_FALSE(Send(*channel, "log never taken"));
        // The request has 15 bytes, so one try is a size call and 4 pieces.
        EXPECT_LE(sent.size(), (MESSAGE_MAX_RESTARTS + 1) * 5);
        sent.clear();
        // With honest answers again, the close shows that the failed operations left the channel
        // open.
        tweak = nullptr;
        EXPECT_TRUE(MessageChannel_Close(*channel));
    }
    EXPECT_FALSE(MessageChannel_Open(0x4e4f4e45) != nullptr); /* an unknown protocol */
}

} // namespace
