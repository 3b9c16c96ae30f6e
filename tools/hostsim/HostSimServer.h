/*
 * HostSimServer.h --
 *
 *	The socket side of orlith-hostsim: a poll loop that serves a HostModel
 *	to guests on SOCKET (frames of HostFrame.h) and to control clients on
 *	SOCKET.ctl (lines of HostControl.h).
 *
 *	Guests are served side by side, each frame applied whole to the one
 *	model, as many as the process may hold descriptors for; an idle guest
 *	never keeps another one waiting. A second toolbox must get through its
 *	version call while the first one runs, or it could never reach its
 *	single-instance check. When no descriptor is left, a new guest is
 *	accepted and closed at once, so that it learns of it instead of
 *	waiting in the listen queue (logged). A guest that sends a malformed
 *	frame, or closes in the middle of one, loses its connection with a
 *	line in the log; the server goes on. All sockets are non-blocking, so
 *	no peer can stall the loop.
 *
 *	SOCKET.ctl appears only once both sockets listen (it is bound under a
 *	temporary name and renamed), so a client that sees it can connect.
 */

#ifndef ORLITH_HOSTSIM_HOSTSIMSERVER_H
#define ORLITH_HOSTSIM_HOSTSIMSERVER_H

#include "HostModel.h"
#include "host/HostSocket.h"

#include <list>
#include <string>
#include <string_view>

/* The control socket's name is the guest socket's with this added. */
inline constexpr std::string_view HOSTSIM_CONTROL_SUFFIX = ".ctl";

/* One connected peer of the server, guest or control client, with what it
 * sent that is not handled yet and what is still to be written to it. */
struct HostSimConnection {
    UniqueFd fd;
    std::string in;
    std::string out;
    bool closing = false; /* the peer has finished sending */
    unsigned number = 0;  /* guests: counted from 1, for the log */
};

class HostSimServer {
public:
    HostSimServer(HostModel &model, HostLog log) : model_(model), log_(std::move(log)) {}
    ~HostSimServer();
    HostSimServer(const HostSimServer &) = delete;
    HostSimServer &operator=(const HostSimServer &) = delete;

    /* Creates and binds the guest socket at path and the control socket at
     * path + ".ctl". */
    bool Open(std::string_view path, std::string &error);

    /* Serves guests and control clients until stopFd becomes readable. */
    int Run(int stopFd);

    /* Closes every connection and removes the socket files. Also run by
     * the destructor. */
    void Close();

private:
    using Connection = HostSimConnection;

    void AcceptGuest();
    void AcceptControl();
    bool ServeGuest(Connection &guest);
    bool ServeControl(Connection &connection);
    bool Flush(Connection &connection);
    void Log(std::string_view line) const;

    HostModel &model_;
    HostLog log_;
    std::string guestPath_;
    std::string controlPath_;
    UniqueFd guestListen_;
    UniqueFd controlListen_;
    bool guestBound_ = false;
    bool controlBound_ = false;
    std::list<Connection> guests_;
    unsigned guestsSeen_ = 0;
    std::list<Connection> controls_;
    /* Held in reserve: closed to make room for accepting and at once
     * closing a guest when the process has no descriptor left. */
    UniqueFd spare_;
};

#endif
