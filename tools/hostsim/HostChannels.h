/*
 * HostChannels.h --
 *
 *	The host's side of the message channel (host call 30): channels opened
 *	per protocol, messages taken in four bytes at a time, replies handed
 *	out the same way, with status bits, reply kinds, restarts and close.
 *
 *	Protocols:
 *	- "RPCI": each complete message from the guest is a request. It is
 *	  recorded, a request starting "log " adds the rest of its text to the
 *	  host log, and a canned reply is queued: the reply of the longest
 *	  prefix set with SetReply that the request starts with. The defaults
 *	  are "1 " for "log ", "1 1" for "disk.wiper.enable " (shrinking
 *	  enabled), "1 " for "disk.shrink ", and "0 Unknown command" for a
 *	  request that matches no prefix.
 *	- "TCLO": the host's requests to the guest. Each complete message
 *	  from the guest is its result of the previous request (empty when it
 *	  had none); non-empty results are recorded, and the next request
 *	  queued with QueueTclo becomes the reply. With none queued no reply
 *	  waits.
 *	- Any other protocol number: the open is refused.
 *
 *	Faults, set by the control commands: the next N message calls fail
 *	(status without success, nothing done); the next N calls of send
 *	payload, receive payload or receive status ask for a restart (status
 *	0x0010 without success; the transfer in progress starts over); the
 *	next N transfers ask for a restart at their last payload piece; every
 *	open refused; the next N closes refused (the channel stays open); the
 *	next N receive sizes of a waiting reply answer another reply kind, or
 *	announce another length (the pieces beyond the reply are zeros).
 *
 *	A guest that breaks the protocol gets a status without success and a
 *	line in the log; nothing it sends can make this class fail.
 */

#ifndef ORLITH_HOSTSIM_HOSTCHANNELS_H
#define ORLITH_HOSTSIM_HOSTCHANNELS_H

#include "host/HostCallConstants.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/* Receives one line for the simulator's log (no line feed). */
using HostLog = std::function<void(std::string_view line)>;

/* Longest message either side may announce, and most channels open at once. */
inline constexpr uint32_t HOSTSIM_MAX_MESSAGE = 1u << 20;
inline constexpr size_t HOSTSIM_MAX_CHANNELS = 16;

class HostChannels {
public:
    /* A host with no channel, the default replies and no fault. */
    HostChannels();

    /* Applies one message host call (command 30, read or block form). */
    void Handle(HostRegisters &regs);

    void SetLog(HostLog log) { log_ = std::move(log); }

    /* The canned RPCI reply for requests starting with prefix. */
    void SetReply(std::string prefix, std::string reply);

    /* A request for the guest's TCLO loop, handed out after its next
     * message; and the guest's non-empty results so far. */
    void QueueTclo(std::string request) { tcloQueue_.push_back(std::move(request)); }
    const std::vector<std::string> &TcloResults() const { return tcloResults_; }

    /* Every RPCI request seen, and the texts after "log " of log requests. */
    const std::vector<std::string> &Requests() const { return requests_; }
    const std::vector<std::string> &LogLines() const { return logLines_; }

    /* The faults of the file's header, each for the next count calls,
     * transfers, closes or receive sizes; RefuseOpens for good. */
    void FailNext(uint32_t count) { failNext_ = count; }
    void RestartNext(uint32_t count) { restartNext_ = count; }
    void RestartLastNext(uint32_t count) { restartLastNext_ = count; }
    void RefuseOpens() { refuseOpens_ = true; }
    void RefuseCloses(uint32_t count) { refuseCloses_ = count; }
    void ReplyKindNext(uint32_t count, uint16_t kind)
    {
        replyKindNext_ = count;
        replyKind_ = kind;
    }
    void ReplySizeNext(uint32_t count, uint32_t size)
    {
        replySizeNext_ = count;
        replySize_ = size;
    }
    /* Ends every fault. */
    void ClearFaults();

    /* Channels open now. */
    size_t OpenCount() const { return channels_.size(); }

private:
    struct Channel {
        uint32_t protocol = 0;
        bool sending = false;             /* a send size came, payload outstanding */
        uint32_t expected = 0;            /* announced length of the incoming message */
        std::string incoming;             /* its bytes so far */
        std::optional<std::string> reply; /* waiting for the guest */
        size_t replyOffset = 0;           /* bytes of it handed out so far */
        uint64_t replyLength = 0;         /* the length announced for it */
    };

    using OpHandler = uint16_t (HostChannels::*)(Channel &, uint16_t id, HostRegisters &);

    uint16_t Open(HostRegisters &regs);
    uint16_t SendSize(Channel &channel, uint16_t id, HostRegisters &regs);
    uint16_t SendPayload(Channel &channel, uint16_t id, HostRegisters &regs);
    uint16_t ReceiveSize(Channel &channel, uint16_t id, HostRegisters &regs);
    uint16_t ReceivePayload(Channel &channel, uint16_t id, HostRegisters &regs);
    uint16_t ReceiveStatus(Channel &channel, uint16_t id, HostRegisters &regs);
    uint16_t DropFailedReceive(Channel &channel, uint16_t id);
    bool AtLastPiece(const Channel &channel, uint16_t op, const HostRegisters &regs) const;
    uint16_t Close(Channel &channel, uint16_t id, HostRegisters &regs);
    static OpHandler FindOp(uint16_t op);

    void Complete(Channel &channel);
    const std::string &ReplyFor(std::string_view request) const;
    void Log(std::string_view line) const;

    std::map<uint16_t, Channel> channels_;
    uint16_t nextId_ = 1;
    std::map<std::string, std::string> replies_;
    std::vector<std::string> requests_;
    std::vector<std::string> logLines_;
    std::deque<std::string> tcloQueue_;
    std::vector<std::string> tcloResults_;
    uint32_t failNext_ = 0;
    uint32_t restartNext_ = 0;
    uint32_t restartLastNext_ = 0;
    bool refuseOpens_ = false;
    uint32_t refuseCloses_ = 0;
    uint32_t replyKindNext_ = 0;
    uint16_t replyKind_ = 0;
    uint32_t replySizeNext_ = 0;
    uint32_t replySize_ = 0;
    HostLog log_;
};

#endif
