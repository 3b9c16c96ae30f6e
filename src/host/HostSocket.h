/*
 * HostSocket.h --
 *
 *	Small helpers for the Unix stream sockets of the simulated host: an
 *	owner for file descriptors, the socket address of a path, connecting,
 *	and blocking transfers that finish partial reads and writes and
 *	restart after signals. Used by the simulator back end of the host-call
 *	module, by orlith-hostsim, orlith-hostctl, orlith-porttrap, the
 *	host-call benchmark and the tests.
 *
 *	Writes use MSG_NOSIGNAL, so a peer that went away shows up as EPIPE
 *	instead of killing the process with SIGPIPE.
 */

#ifndef ORLITH_HOST_HOSTSOCKET_H
#define ORLITH_HOST_HOSTSOCKET_H

#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/fd/UniqueFd.h"

/* Outcome of a blocking transfer. On Error, errno tells why. */
enum class SocketIo { Ok, Eof, Error };

/* The longest path a Unix socket address can hold on this system. */
inline constexpr size_t HOSTSOCKET_MAX_PATH = sizeof(sockaddr_un::sun_path) - 1;

/* The socket address of a path; false, with error set, for a bad path. */
bool HostSocket_Address(std::string_view path, sockaddr_un &addr, socklen_t &length,
                        std::string &error);

/* The longest a connect or a send on a connected socket waits. */
inline constexpr int HOSTSOCKET_TIMEOUT_SECONDS = 10;

/* A blocking stream socket connected to the Unix socket at path. */
UniqueFd HostSocket_Connect(std::string_view path, std::string &error);

/* Writes all bytes to a blocking socket. */
SocketIo HostSocket_WriteAll(int fd, std::span<const uint8_t> bytes);

/* Reads exactly bytes.size() bytes from a blocking socket. */
SocketIo HostSocket_ReadAll(int fd, std::span<uint8_t> bytes, size_t *got = nullptr);

/* Outcome of a read against a deadline. On Error, errno tells why. */
enum class SocketWait { Ok, Timeout, Closed, Error };

/* Reads exactly bytes.size() bytes within timeoutMs, watching watchFd
 * meanwhile; the wait for the answer to a host call. */
SocketWait HostSocket_ReadWithin(int fd, std::span<uint8_t> bytes, int timeoutMs, int watchFd,
                                 void (*interrupted)(), size_t &got);

#endif
