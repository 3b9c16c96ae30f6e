/*
 * HostSocket.cpp --
 *
 *	Unix stream socket helpers of the simulated host (HostSocket.h).
 */

#include "host/HostSocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

/*
 * HostSocket_Address --
 *	Builds the socket address of a path.
 * Results:
 *	True on success, with addr and length filled. False when the path is
 *	empty, holds a zero byte or is longer than HOSTSOCKET_MAX_PATH; error
 *	then says which.
 */
bool HostSocket_Address(std::string_view path, sockaddr_un &addr, socklen_t &length,
                        std::string &error)
{
    if (path.empty()) {
        error = "empty socket path";
        return false;
    }
    if (path.find('\0') != std::string_view::npos) {
        error = "socket path holds a zero byte";
        return false;
    }
    if (path.size() > HOSTSOCKET_MAX_PATH) {
        error = "socket path too long (" + std::to_string(path.size()) + " bytes, at most " +
                std::to_string(HOSTSOCKET_MAX_PATH) + ")";
        return false;
    }
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

/*
 * HostSocket_Connect --
 *	Connects a blocking stream socket to the Unix socket at path. Connect
 *	and later sends give up after HOSTSOCKET_TIMEOUT_SECONDS (EAGAIN).
 * Results:
 *	The connected socket, or an invalid one with error set to the reason
 *	(the system's error text, or what is wrong with the path).
 * Side effects:
 *	Opens a file descriptor (close-on-exec).
 */
UniqueFd HostSocket_Connect(std::string_view path, std::string &error)
{
    sockaddr_un addr;
    socklen_t length;
    if (!HostSocket_Address(path, addr, length, error)) {
        return UniqueFd();
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = std::strerror(errno);
        return fd;
    }
    /* A Unix socket's connect waits while the listener's queue is full,
     * and a send while the peer reads nothing; neither may wait for ever. */
    timeval timeout = {HOSTSOCKET_TIMEOUT_SECONDS, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int rc;
    do {
        rc = connect(fd.Get(), reinterpret_cast<const sockaddr *>(&addr), length);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        error = std::strerror(errno);
        fd.Reset();
    }
    return fd;
}

/*
 * HostSocket_WriteAll --
 *	Writes all bytes to a blocking socket.
 * Results:
 *	Ok when everything was written, Error otherwise (errno set; EPIPE when
 *	the peer has gone).
 * Side effects:
 *	Writes to the socket.
 */
SocketIo HostSocket_WriteAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return SocketIo::Error;
        }
        done += static_cast<size_t>(n);
    }
    return SocketIo::Ok;
}

/*
 * HostSocket_ReadAll --
 *	Reads exactly bytes.size() bytes from a blocking socket.
 * Results:
 *	Ok when the span was filled; Eof when the peer closed first; Error on a
 *	failed read (errno set). *got, when given, holds the bytes read.
 * Side effects:
 *	Reads from the socket.
 */
SocketIo HostSocket_ReadAll(int fd, std::span<uint8_t> bytes, size_t *got)
{
    size_t done = 0;
    SocketIo result = SocketIo::Ok;
    while (done < bytes.size()) {
        ssize_t n = recv(fd, bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result = SocketIo::Error;
            break;
        }
        if (n == 0) {
            result = SocketIo::Eof;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (got != nullptr) {
        *got = done;
    }
    return result;
}

/*
 * HostSocket_ReadWithin --
 *	Reads exactly bytes.size() bytes, waiting at most timeoutMs for the
 *	whole of them; a signal only restarts the wait with the time left.
 *	While it waits it also watches watchFd (none when it is -1 or
 *	interrupted is null): once that is readable and no byte is there, it
 *	calls interrupted, which is to end the process; if it returns, the
 *	wait goes on without the watch. Bytes that are there win over the
 *	watch, so a peer that answers at once is never cut short.
 * Results:
 *	Ok when the span was filled; Timeout when the time ran out; Closed
 *	when the peer closed first; Error on a failed wait or read (errno
 *	set). got holds the bytes read.
 * Side effects:
 *	Reads from the socket; whatever interrupted does.
 */
SocketWait HostSocket_ReadWithin(int fd, std::span<uint8_t> bytes, int timeoutMs, int watchFd,
                                 void (*interrupted)(), size_t &got)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int watch = interrupted != nullptr ? watchFd : -1;
    got = 0;
    while (got < bytes.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return SocketWait::Timeout;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {watch, POLLIN, 0}};
        int ready = poll(fds, 2, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno != EINTR) {
            return SocketWait::Error;
        }
        if (ready <= 0) {
            continue;
        }
        if (fds[0].revents == 0) {
            if (fds[1].revents != 0 && interrupted != nullptr) {
                interrupted();
            }
            /* The callback let the wait go on: stop watching for it. */
            watch = -1;
            continue;
        }
        ssize_t n = recv(fd, bytes.data() + got, bytes.size() - got, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            return SocketWait::Error;
        }
        if (n == 0) {
            return SocketWait::Closed;
        }
        got += static_cast<size_t>(n);
    }
    return SocketWait::Ok;
}
