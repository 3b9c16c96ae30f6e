/*
 * IdleFloor.cpp --
 *
 *	bench-idle-floor: the least an idle toolbox could cost. It makes the
 *	host calls of the toolbox's idle polls (scripts/toolbox.tcl) at the
 *	same intervals, through the same simulator back end of orlith_host
 *	(ORLITH_HOST_SOCKET), and nothing else: no interpreter, no X
 *	connection, no timers but the three deadlines.
 *
 *	- pointer: one get pointer position, 250 ms after the last one ended
 *	  (PointerAndClipboard);
 *	- devices: the device list read as getDeviceList reads it, ten get
 *	  device piece calls per device and the refused one that ends the
 *	  list, 2000 ms after the last read ended
 *	  (PeriodicallyUpdateDeviceState);
 *	- options: one get options in the register-block form, 1000 ms after
 *	  the last one ended, only when the host reported "discuropt" at
 *	  start (updateOptionsLoop).
 *
 *	Each poll schedules its next one when it ends, as "after" does in the
 *	scripts, so the calls drift as the toolbox's do. bench/idle-cost runs
 *	it beside the toolbox against the same simulator and compares their
 *	CPU times. It runs until it is killed.
 */

#include "host/HostCall.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

/* The polls, in the order the toolbox starts them at the same instant. */
enum Poll { DEVICES, OPTIONS, POINTER, POLLS };

/* The intervals of the polls, in ms. */
constexpr long intervalMs[POLLS] = {2000, 1000, 250};

/*
 * Now --
 *	The monotonic clock in nanoseconds.
 */
int64_t Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/*
 * ReadDevices --
 *	Reads every device record in 4-byte pieces until the host refuses a
 *	piece, as getDeviceList does.
 * Results:
 *	The number of devices.
 */
uint32_t ReadDevices()
{
    uint32_t index = 0;
    for (; index <= 0xFFFF; index++) {
        for (uint32_t offset = 0; offset < HOSTCALL_DEVICE_RECORD_SIZE; offset += 4) {
            uint32_t piece = 0;
            if (HostCall_Read(HostCommand::GetDevicePiece, (index << 16) | offset, &piece) == 0) {
                return index;
            }
        }
    }
    return index;
}

/*
 * GetOptions --
 *	One get options call in the register-block form, as getGUIState makes.
 * Results:
 *	The option bits, 0 when the call failed.
 */
uint32_t GetOptions()
{
    HostRegisters regs = {0, 0, HostCall_Ecx(HostCommand::GetOptions), 0};
    return HostCall_Block(regs) ? regs.eax : 0;
}

/*
 * RunPoll --
 *	Makes the host calls of one poll.
 */
void RunPoll(Poll poll)
{
    switch (poll) {
    case DEVICES: ReadDevices(); break;
    case OPTIONS: GetOptions(); break;
    case POINTER: HostCall_Read(HostCommand::GetPointer, 0); break;
    case POLLS: break;
    }
}

} // namespace

/*
 * main --
 *	Polls for ever.
 * Results:
 *	Exits with 1 when ORLITH_HOST_SOCKET is not set; the host-call module
 *	ends the process on a lost connection.
 */
int main()
{
    if (std::getenv(HOSTCALL_SOCKET_VARIABLE) == nullptr) {
        std::fprintf(stderr, "bench-idle-floor: %s is not set\n", HOSTCALL_SOCKET_VARIABLE);
        return 1;
    }
    HostCall_Init();
    bool options = (GetOptions() & HOSTCALL_OPTION_DISCUROPT) != 0;
    int64_t due[POLLS];
    int64_t start = Now();
    for (int poll = 0; poll < POLLS; poll++) {
        due[poll] = poll == OPTIONS && !options ? INT64_MAX : start;
    }
    for (;;) {
        Poll next = static_cast<Poll>(std::min_element(due, due + POLLS) - due);
        timespec at = {static_cast<time_t>(due[next] / 1000000000),
                       static_cast<long>(due[next] % 1000000000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
        RunPoll(next);
        due[next] = Now() + intervalMs[next] * 1000000;
    }
}
