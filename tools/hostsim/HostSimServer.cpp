/*
 * HostSimServer.cpp --
 *
 *	The poll loop of orlith-hostsim (HostSimServer.h).
 */

#include "HostSimServer.h"

#include "HostControl.h"
#include "host/HostFrame.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace {

/* A control line may carry a large clipboard text in hexadecimal. */
constexpr size_t MAX_CONTROL_LINE = 8u << 20;
constexpr size_t MAX_CONTROL_CLIENTS = 64;
constexpr const char *TEMP_SUFFIX = "~";

/*
 * Errno --
 *	Describes the failure of a system call.
 * Results:
 *	"what: " and the text of errno.
 */
std::string Errno(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

/*
 * Claim --
 *	Makes sure path is free for a new socket: nothing there, or a socket
 *	file nobody listens on any more, which is removed.
 * Results:
 *	True when the path is free; false with error set.
 * Side effects:
 *	May remove a stale socket file.
 */
bool Claim(const std::string &path, std::string &error)
{
    struct stat info;
    if (lstat(path.c_str(), &info) < 0) {
        if (errno == ENOENT) {
            return true;
        }
        error = Errno(path);
        return false;
    }
    if (!S_ISSOCK(info.st_mode)) {
        error = path + ": exists and is not a socket";
        return false;
    }
    std::string connectError;
    UniqueFd probe = HostSocket_Connect(path, connectError);
    if (probe.Valid()) {
        error = path + ": already in use by a running simulated host";
        return false;
    }
    if (errno != ECONNREFUSED) {
        error = path + ": " + connectError;
        return false;
    }
    if (unlink(path.c_str()) < 0 && errno != ENOENT) {
        error = Errno(path);
        return false;
    }
    return true;
}

/*
 * Listen --
 *	Creates a non-blocking listening socket bound to path.
 * Results:
 *	The socket, or an invalid one with error set.
 * Side effects:
 *	Creates the socket file.
 */
UniqueFd Listen(const std::string &path, std::string &error)
{
    sockaddr_un addr;
    socklen_t length;
    if (!HostSocket_Address(path, addr, length, error)) {
        return UniqueFd();
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) {
        error = Errno("socket");
        return fd;
    }
    if (bind(fd.Get(), reinterpret_cast<const sockaddr *>(&addr), length) < 0) {
        error = Errno(path);
        fd.Reset();
        return fd;
    }
    if (listen(fd.Get(), SOMAXCONN) < 0) {
        error = Errno(path);
        unlink(path.c_str());
        fd.Reset();
    }
    return fd;
}

/*
 * HexBytes --
 *	Writes bytes in hexadecimal, for log lines about bad frames.
 * Results:
 *	The digits.
 */
std::string HexBytes(std::span<const uint8_t> bytes)
{
    std::string out;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

} // namespace

/* Closes everything and removes the socket files. */
HostSimServer::~HostSimServer()
{
    Close();
}

/*
 * HostSimServer::Log --
 *	Writes one line to the log sink, if there is one.
 * Results:
 *	None.
 * Side effects:
 *	Whatever the sink does.
 */
void HostSimServer::Log(std::string_view line) const
{
    if (log_) {
        log_(line);
    }
}

/*
 * HostSimServer::Open --
 *	Creates and binds the guest socket at path and the control socket
 *	at path + ".ctl". A socket file left by a simulator that is gone is
 *	replaced; one that answers is in use.
 * Results:
 *	True on success; false with error set (path too long, in use, not a
 *	socket, or the system's reason).
 * Side effects:
 *	Creates the two socket files.
 */
bool HostSimServer::Open(std::string_view path, std::string &error)
{
    guestPath_ = std::string(path);
    controlPath_ = guestPath_ + std::string(HOSTSIM_CONTROL_SUFFIX);
    std::string tempPath = controlPath_ + TEMP_SUFFIX;
    size_t extra = tempPath.size() - guestPath_.size();
    if (guestPath_.empty()) {
        error = "empty socket path";
        return false;
    }
    if (tempPath.size() > HOSTSOCKET_MAX_PATH) {
        error = "socket path too long (" + std::to_string(guestPath_.size()) + " bytes, at most " +
                std::to_string(HOSTSOCKET_MAX_PATH - extra) + ")";
        return false;
    }
    if (!Claim(guestPath_, error) || !Claim(controlPath_, error) || !Claim(tempPath, error)) {
        return false;
    }
    guestListen_ = Listen(guestPath_, error);
    if (!guestListen_.Valid()) {
        return false;
    }
    guestBound_ = true;
    controlListen_ = Listen(tempPath, error);
    if (!controlListen_.Valid()) {
        return false;
    }
    if (rename(tempPath.c_str(), controlPath_.c_str()) < 0) {
        error = Errno(controlPath_);
        unlink(tempPath.c_str());
        return false;
    }
    controlBound_ = true;
    spare_.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    return true;
}

/*
 * HostSimServer::Close --
 *	Ends every connection and removes the socket files.
 * Results:
 *	None.
 * Side effects:
 *	Closes descriptors, unlinks SOCKET and SOCKET.ctl if this server made
 *	them.
 */
void HostSimServer::Close()
{
    guests_.clear();
    controls_.clear();
    guestListen_.Reset();
    controlListen_.Reset();
    if (guestBound_) {
        unlink(guestPath_.c_str());
        guestBound_ = false;
    }
    if (controlBound_) {
        unlink(controlPath_.c_str());
        controlBound_ = false;
    }
}

/*
 * HostSimServer::Run --
 *	Serves guests and control clients until stopFd becomes readable.
 * Results:
 *	0 when stopped through stopFd, 1 when poll failed (logged).
 * Side effects:
 *	Everything the guests and control clients ask for.
 */
int HostSimServer::Run(int stopFd)
{
    enum { STOP, CONTROL_LISTEN, GUEST_LISTEN, FIRST_PEER };
    std::vector<pollfd> fds;
    auto events = [](const Connection &peer) {
        return static_cast<short>(peer.out.empty() ? POLLIN : POLLOUT);
    };
    for (;;) {
        fds.clear();
        fds.push_back({stopFd, POLLIN, 0});
        fds.push_back({controlListen_.Get(), POLLIN, 0});
        fds.push_back({guestListen_.Get(), POLLIN, 0});
        for (const Connection &guest : guests_) {
            fds.push_back({guest.fd.Get(), events(guest), 0});
        }
        for (const Connection &control : controls_) {
            fds.push_back({control.fd.Get(), events(control), 0});
        }

        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            Log(Errno("poll"));
            return 1;
        }
        if (fds[STOP].revents != 0) {
            return 0;
        }
        size_t index = FIRST_PEER;
        for (auto it = guests_.begin(); it != guests_.end(); index++) {
            if (fds[index].revents != 0 && !ServeGuest(*it)) {
                it = guests_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = controls_.begin(); it != controls_.end(); index++) {
            if (fds[index].revents != 0 && !ServeControl(*it)) {
                it = controls_.erase(it);
            } else {
                ++it;
            }
        }
        if (fds[GUEST_LISTEN].revents != 0) {
            AcceptGuest();
        }
        if (fds[CONTROL_LISTEN].revents != 0) {
            AcceptControl();
        }
    }
}

/*
 * HostSimServer::AcceptGuest --
 *	Takes the next guest from the listen queue.
 * Results:
 *	None.
 * Side effects:
 *	The guest is served from now on; logged.
 */
void HostSimServer::AcceptGuest()
{
    int fd = accept4(guestListen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && spare_.Valid()) {
        /* Out of descriptors: the guest would wait in the queue, and poll
         * would report it again at once. Refuse it instead. */
        Log(Errno("guest refused"));
        spare_.Reset();
        int refused = accept4(guestListen_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (refused >= 0) {
            close(refused);
        }
        spare_.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
        return;
    }
    if (fd < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Log(Errno("accepting a guest"));
        }
        return;
    }
    guests_.emplace_back();
    guests_.back().fd.Reset(fd);
    guests_.back().number = ++guestsSeen_;
    Log("guest " + std::to_string(guestsSeen_) + " connected");
}

/*
 * HostSimServer::AcceptControl --
 *	Takes a control client, unless too many are connected.
 * Results:
 *	None.
 * Side effects:
 *	Adds a connection, or closes the new one with a log line.
 */
void HostSimServer::AcceptControl()
{
    int fd = accept4(controlListen_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            Log(Errno("accepting a control client"));
        }
        return;
    }
    if (controls_.size() >= MAX_CONTROL_CLIENTS) {
        Log("control client refused: too many connected");
        close(fd);
        return;
    }
    controls_.emplace_back();
    controls_.back().fd.Reset(fd);
}

/*
 * HostSimServer::Flush --
 *	Writes as much pending output as the socket takes now.
 * Results:
 *	False when the peer is gone, else true (output may remain).
 * Side effects:
 *	Writes to the socket.
 */
bool HostSimServer::Flush(Connection &connection)
{
    while (!connection.out.empty()) {
        ssize_t n =
            send(connection.fd.Get(), connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        connection.out.erase(0, static_cast<size_t>(n));
    }
    return true;
}

/*
 * HostSimServer::ServeGuest --
 *	Reads what the guest sent, answers every whole frame, and writes the
 *	answers.
 * Results:
 *	False when the guest connection is to be dropped (closed, failed,
 *	malformed or short frame; each logged), else true.
 * Side effects:
 *	Applies the guest's host calls to the model.
 */
bool HostSimServer::ServeGuest(Connection &guest)
{
    std::string who = "guest " + std::to_string(guest.number);
    if (!guest.out.empty()) {
        if (Flush(guest)) {
            return true;
        }
        Log(who + " gone before reading its answers");
        return false;
    }
    uint8_t buffer[HOSTFRAME_SIZE * 64];
    ssize_t n = recv(guest.fd.Get(), buffer, sizeof buffer, 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return true;
        }
        Log(Errno(who));
        return false;
    }
    if (n == 0) {
        if (!guest.in.empty()) {
            Log("short frame from " + who + " (" + std::to_string(guest.in.size()) + " of " +
                std::to_string(HOSTFRAME_SIZE) + " bytes); connection dropped");
        } else {
            Log(who + " disconnected");
        }
        return false;
    }
    guest.in.append(reinterpret_cast<const char *>(buffer), static_cast<size_t>(n));

    size_t used = 0;
    while (guest.in.size() - used >= HOSTFRAME_SIZE) {
        std::span<const uint8_t, HOSTFRAME_SIZE> frame(
            reinterpret_cast<const uint8_t *>(guest.in.data() + used), HOSTFRAME_SIZE);
        HostAccess form;
        HostRegisters regs;
        if (!HostFrame_Decode(frame, form, regs)) {
            Log("malformed frame from " + who + " (" + HexBytes(frame) + "); connection dropped");
            Flush(guest); /* best effort: the frames before it were fine */
            return false;
        }
        model_.Handle(form, regs);
        HostFrameBytes answer = HostFrame_Encode(form, regs);
        guest.out.append(reinterpret_cast<const char *>(answer.data()), answer.size());
        used += HOSTFRAME_SIZE;
    }
    guest.in.erase(0, used);
    if (!Flush(guest)) {
        Log(who + " gone before reading its answers");
        return false;
    }
    return true;
}

/*
 * HostSimServer::ServeControl --
 *	Reads control lines, runs each, and writes the replies.
 * Results:
 *	False when the connection is finished or failed, else true.
 * Side effects:
 *	Runs control commands on the model.
 */
bool HostSimServer::ServeControl(Connection &control)
{
    if (!control.out.empty()) {
        if (!Flush(control)) {
            return false;
        }
        return !(control.out.empty() && control.closing);
    }
    if (control.closing) {
        return false;
    }
    char buffer[65536];
    ssize_t n = recv(control.fd.Get(), buffer, sizeof buffer, 0);
    if (n < 0) {
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
    if (n == 0) {
        /* A last line without its line feed still counts. */
        control.closing = true;
        if (!control.in.empty()) {
            control.in += '\n';
        }
    } else {
        control.in.append(buffer, static_cast<size_t>(n));
    }

    size_t start = 0;
    for (size_t end; (end = control.in.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string_view line(control.in.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        control.out += HostControl_Execute(model_, line);
        control.out += '\n';
    }
    control.in.erase(0, start);
    if (control.in.size() > MAX_CONTROL_LINE) {
        control.out +=
            "error: control line longer than " + std::to_string(MAX_CONTROL_LINE) + " bytes\n";
        control.in.clear();
        control.closing = true;
    }
    if (!Flush(control)) {
        return false;
    }
    return !(control.out.empty() && control.closing);
}
