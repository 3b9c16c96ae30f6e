/*
 * MessageChannel.h --
 *
 *	Whole messages of any length between the guest and the host over the
 *	message host call (30), four bytes per call. A channel is opened for
 *	one protocol ("RPCI", "TCLO"); the guest then sends a message and
 *	receives one. The host answers every step with status bits and may ask
 *	for a transfer to be started again from its first step.
 *
 *	Bounds of our own: the host may ask for a restart at most
 *	MESSAGE_MAX_RESTARTS times in one operation; one operation makes at
 *	most MESSAGE_CALL_BUDGET times the host calls its message needs (for
 *	a receive, the largest message the host announced in it); and a
 *	message to be received may be at most MESSAGE_MAX_RECEIVE bytes long.
 *	Without them a host asking for restarts without end would hold the
 *	guest for ever, one restarting a long message at its last piece every
 *	time would hold it for 64 whole transfers (17 million host calls for
 *	1 MiB), and one announcing a size near 4 GiB would make it allocate
 *	that much. Each case fails like any other host-side failure.
 *
 *	Ownership and re-entrancy: the caller owns a channel from a successful
 *	open until a successful close. One channel carries one operation at a
 *	time; the functions are meant for the interpreter's one thread.
 */

#ifndef ORLITH_HOST_MESSAGECHANNEL_H
#define ORLITH_HOST_MESSAGECHANNEL_H

#include <cstdint>
#include <memory>
#include <span>

/* Restarts the host may ask for within one send or one receive. */
inline constexpr uint32_t MESSAGE_MAX_RESTARTS = 64;

/* One operation makes at most this many times the host calls its message
 * needs: three restarts of the whole message, or many early ones. */
inline constexpr uint32_t MESSAGE_CALL_BUDGET = 4;

/* Longest message this guest receives: 1 MiB. */
inline constexpr uint32_t MESSAGE_MAX_RECEIVE = 1u << 20;

/* One open channel. */
struct MessageChannel {
    uint16_t id = 0;                         /* the host's number for it */
    std::unique_ptr<unsigned char[]> buffer; /* receive buffer; none at first */
    uint32_t capacity = 0;                   /* its size in bytes; it never shrinks */
};

/* A received message: its bytes live in the channel's buffer, followed by
 * one zero byte, until the next receive or the close on that channel. */
struct MessageReceived {
    const unsigned char *bytes = nullptr; /* nullptr when length is 0 */
    uint32_t length = 0;                  /* 0: no message was waiting */
};

/* Opens a channel for protocol; nullptr when that fails. */
std::unique_ptr<MessageChannel> MessageChannel_Open(uint32_t protocol);

/* Sends bytes as one message; true when the host took all of it. */
bool MessageChannel_Send(MessageChannel &channel, std::span<const unsigned char> bytes);

/* Receives the message waiting on the channel, if any. */
bool MessageChannel_Receive(MessageChannel &channel, MessageReceived *received);

/* Closes the channel; false, with the channel still open, when the host
 * refused. */
bool MessageChannel_Close(MessageChannel &channel);

#endif
