/*
 * RpciBench.cpp --
 *
 *	bench-rpci ?REQUESTS? ?HOSTSIM? ?HOSTCTL?: RPCI requests of 1 KiB
 *	through the guest's message channel against a real orlith-hostsim,
 *	which answers each with a reply of 1 KiB. It prints the host calls
 *	the simulator counted per request next to what the channel's
 *	protocol needs: 1 + ceil(n / 4) to send n bytes and 2 + ceil(m / 4)
 *	to receive m bytes, and 2 more for the open and the close of the
 *	channel that each request of the toolbox gets. The two figures must
 *	be equal. The time per request is printed for information only.
 */

#include "BenchSimulator.h"

#include "host/HostCall.h"
#include "host/MessageChannel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#ifndef ORLITH_HOSTSIM_PATH
#define ORLITH_HOSTSIM_PATH "orlith-hostsim"
#endif
#ifndef ORLITH_HOSTCTL_PATH
#define ORLITH_HOSTCTL_PATH "orlith-hostctl"
#endif

namespace {

constexpr size_t REQUEST_SIZE = 1024;
constexpr size_t REPLY_SIZE = 1024;

/* Runs one orlith-hostctl command; answers its reply line. */
std::string Control(const std::string &hostctl, const std::string &socket,
                    const std::string &command)
{
    std::string line = hostctl + " " + socket + " " + command;
    std::string reply;
    if (FILE *pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            reply += buffer;
        }
        pclose(pipe);
    }
    return reply;
}

/* The message host calls (command 30) the simulator has counted. */
long MessageCalls(const std::string &hostctl, const std::string &socket)
{
    std::string calls = Control(hostctl, socket, "calls");
    size_t at = calls.find("30=");
    return at == std::string::npos ? 0 : std::strtol(calls.c_str() + at + 3, nullptr, 10);
}

/* One request as the toolbox's rpci makes it: open, send, receive, close.
 * Answers false when any step failed or the reply was not the one set. */
bool Request(const std::string &request, const std::string &reply)
{
    std::unique_ptr<MessageChannel> channel = MessageChannel_Open(MESSAGE_PROTOCOL_RPCI);
    if (!channel) {
        return false;
    }
    MessageReceived received;
    bool ok =
        MessageChannel_Send(
            *channel, {reinterpret_cast<const unsigned char *>(request.data()), request.size()}) &&
        MessageChannel_Receive(*channel, &received) &&
        std::string(reinterpret_cast<const char *>(received.bytes), received.length) == reply;
    return MessageChannel_Close(*channel) && ok;
}

} // namespace

int main(int argc, char *argv[])
{
    int requests = argc > 1 ? std::atoi(argv[1]) : 200;
    const char *hostsim = argc > 2 ? argv[2] : ORLITH_HOSTSIM_PATH;
    std::string hostctl = argc > 3 ? argv[3] : ORLITH_HOSTCTL_PATH;
    if (requests < 1) {
        std::fprintf(stderr, "usage: bench-rpci ?REQUESTS? ?HOSTSIM? ?HOSTCTL?\n");
        return 2;
    }
    char dir[] = "/tmp/orlith-bench-rpci.XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        std::perror("bench-rpci: mkdtemp");
        return 1;
    }
    std::string socket = std::string(dir) + "/host.sock";
    pid_t simulator = StartSimulator(hostsim, socket, "bench-rpci");
    int status = 1;
    if (simulator > 0) {
        std::string request = "bench." + std::string(REQUEST_SIZE - 6, 'q');
        std::string reply = "1 " + std::string(REPLY_SIZE - 2, 'r');
        Control(hostctl, socket, "rpci reply bench. '" + reply + "'");
        setenv(HOSTCALL_SOCKET_VARIABLE, socket.c_str(), 1);
        HostCall_Init();

        long before = MessageCalls(hostctl, socket);
        auto start = std::chrono::steady_clock::now();
        bool ok = true;
        for (int i = 0; i < requests && ok; i++) {
            ok = Request(request, reply);
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long counted = MessageCalls(hostctl, socket) - before;

        size_t send = 1 + (REQUEST_SIZE + 3) / 4;
        size_t receive = 2 + (REPLY_SIZE + 3) / 4;
        double perRequest = static_cast<double>(counted) / requests - 2;
        std::printf("RPCI requests of %zu bytes with replies of %zu bytes, %d requests\n",
                    REQUEST_SIZE, REPLY_SIZE, requests);
        std::printf("  host calls per request (send and receive): %.2f\n", perRequest);
        std::printf("  1 + ceil(n/4) + 2 + ceil(m/4):             %zu\n", send + receive);
        std::printf("  ratio counted / needed:                    %.4f %s\n",
                    perRequest / static_cast<double>(send + receive),
                    perRequest == static_cast<double>(send + receive) ? "(equal)" : "(DIFFERENT)");
        std::printf("  plus open and close, per request:          %.2f\n", perRequest + 2);
        std::printf("  time per request:                          %.1f us\n",
                    seconds * 1e6 / requests);
        if (!ok) {
            std::fprintf(stderr, "bench-rpci: a request failed\n");
        }
        status = ok ? 0 : 1;
        HostCall_ResetBackend();
        kill(simulator, SIGTERM);
        waitpid(simulator, nullptr, 0);
    }
    rmdir(dir);
    return status;
}
