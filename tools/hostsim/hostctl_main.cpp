/*
 * hostctl_main.cpp --
 *
 *	orlith-hostctl SOCKET COMMAND ...: sends one control command to the
 *	simulated host listening on SOCKET.ctl and prints its reply. The data
 *	of an "ok" reply goes to standard output ("ok" itself when there is no
 *	data) and the status is 0; an "error: ..." reply goes to standard error
 *	and the status is 1, as for a failed connection.
 */

#include "ControlWords.h"
#include "HostControl.h"
#include "HostSimServer.h"
#include "host/HostSocket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/time.h>
#include <vector>

namespace {

/* How long to wait for the reply; the simulator answers at once. */
constexpr int REPLY_TIMEOUT_SECONDS = 10;

/*
 * Usage --
 *	Writes the help text, with the list of control commands.
 * Results:
 *	None.
 * Side effects:
 *	Writes to out.
 */
void Usage(FILE *out)
{
    std::fprintf(out,
                 "usage: orlith-hostctl SOCKET COMMAND ?ARG ...?\n"
                 "\n"
                 "Sends one command to the simulated host (orlith-hostsim SOCKET) through\n"
                 "SOCKET.ctl and prints the reply: its data, or \"ok\", with status 0; an\n"
                 "error on standard error with status 1. Data that may hold any byte is\n"
                 "written in hexadecimal; lists are separated by blanks.\n"
                 "\n"
                 "Commands:\n%s",
                 HostControl_Usage().c_str());
}

/*
 * IsHelp --
 *	Tells whether a word asks for the help text.
 * Results:
 *	True for "--help" and "-h".
 */
bool IsHelp(const char *word)
{
    return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

/*
 * Fail --
 *	Reports a failure of the client itself.
 * Results:
 *	The status to exit with: 1.
 * Side effects:
 *	Writes one line to standard error.
 */
int Fail(const std::string &message)
{
    std::fprintf(stderr, "orlith-hostctl: %s\n", message.c_str());
    return 1;
}

} // namespace

/*
 * main --
 *	orlith-hostctl SOCKET COMMAND ?ARG ...?, or the help text for
 *	--help (or -h) in the place of SOCKET or of COMMAND; the second form
 *	lets a user who has typed the socket already ask what to send to it.
 * Results:
 *	0 for an "ok" reply and for the help text, 1 for an error reply or a
 *	failed connection.
 * Side effects:
 *	Prints the reply; whatever the command does to the simulator.
 */
int main(int argc, char **argv)
{
    if ((argc >= 2 && IsHelp(argv[1])) || (argc >= 3 && IsHelp(argv[2]))) {
        Usage(stdout);
        return 0;
    }
    if (argc < 3) {
        Usage(stderr);
        return 1;
    }
    std::string controlPath = std::string(argv[1]) + std::string(HOSTSIM_CONTROL_SUFFIX);
    std::vector<std::string> words(argv + 2, argv + argc);
    std::string line = ControlWords_Join(words) + "\n";

    std::string error;
    UniqueFd fd = HostSocket_Connect(controlPath, error);
    if (!fd.Valid()) {
        return Fail("unable to connect to " + controlPath + ": " + error);
    }
    timeval timeout{REPLY_TIMEOUT_SECONDS, 0};
    setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (HostSocket_WriteAll(fd.Get(), std::span(reinterpret_cast<const uint8_t *>(line.data()),
                                                line.size())) != SocketIo::Ok) {
        return Fail("unable to send to " + controlPath + ": " + std::strerror(errno));
    }
    shutdown(fd.Get(), SHUT_WR);

    std::string reply;
    for (;;) {
        char buffer[65536];
        ssize_t n = recv(fd.Get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return Fail("no reply from " + controlPath + " within " +
                            std::to_string(REPLY_TIMEOUT_SECONDS) + " s");
            }
            return Fail("unable to read from " + controlPath + ": " + std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.find('\n') != std::string::npos) {
            break;
        }
    }
    size_t end = reply.find('\n');
    if (end == std::string::npos) {
        return Fail(controlPath + " closed the connection without a reply");
    }
    reply.resize(end);

    if (reply == "ok") {
        std::printf("ok\n");
        return 0;
    }
    if (reply.starts_with("ok ")) {
        std::printf("%s\n", reply.c_str() + 3);
        return 0;
    }
    std::fprintf(stderr, "%s\n", reply.c_str());
    return 1;
}
