/*
 * EventNotifier.cpp --
 *
 *	The notifier of Tcl's event loop (EventNotifier.h): file handlers
 *	and waits on the thread that runs the loop, with ppoll.
 *
 *	Tcl's threaded Unix notifier, which Debian's Tcl is built with, waits
 *	in a thread of its own: on every wait the event loop's thread writes
 *	to a trigger pipe, the notifier thread wakes from select, reads it and
 *	selects again, and the loop's thread sleeps on a condition variable
 *	until a timeout or a file event; once more when the wait ends. Idle,
 *	the toolbox wakes for its timers only, and that hand-over was a third
 *	of its CPU time. Here a wait is one ppoll on the thread itself.
 */

#include "embed/EventNotifier.h"

#include "lib/diagnostics/Diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <tcl.h>
#include <unistd.h>
#include <vector>

namespace {

/* One descriptor's handler. */
struct FileHandler {
    int fd;
    int mask;      /* TCL_READABLE, TCL_WRITABLE, TCL_EXCEPTION asked for */
    int readyMask; /* found ready and not yet handled; non-zero while an
                    * event for the descriptor is queued */
    Tcl_FileProc *proc;
    ClientData clientData;
};

/* The event queued for a descriptor found ready; Tcl frees it. */
struct FileHandlerEvent {
    Tcl_Event header;
    int fd;
};

/*
 * One thread's notifier. Tcl keeps a notifier per thread that runs an
 * event loop and hands its alerts the pointer that InitNotifier returned,
 * so the state is the thread's own and lives as long as the thread.
 */
struct NotifierState {
    std::vector<FileHandler> handlers;
    std::vector<pollfd> pollFds; /* the wait's descriptors, kept to save allocations */
    /* Written by an alert from any thread, read by the wait: a byte left
     * in it makes the next wait return at once. Both ends non-blocking:
     * a full pipe already wakes the wait. */
    int wakePipe[2] = {-1, -1};
    std::mutex wakeMutex; /* the alert against the finalisation */
};

thread_local NotifierState notifier;

/*
 * FindHandler --
 *	Looks up the thread's handler of a descriptor.
 * Results:
 *	The handler, or nullptr.
 */
FileHandler *FindHandler(int fd)
{
    auto found = std::find_if(notifier.handlers.begin(), notifier.handlers.end(),
                              [fd](const FileHandler &handler) { return handler.fd == fd; });
    return found != notifier.handlers.end() ? &*found : nullptr;
}

/*
 * SetTimer --
 *	Tcl's call when the next timer changes.
 * Results:
 *	None.
 */
void SetTimer(const Tcl_Time *)
{
    /* Nothing to do: the loop's thread is the one that waits, and every
     * wait is given its timeout. */
}

/*
 * ReadyMask --
 *	Translates a poll result into Tcl's event bits.
 * Results:
 *	The events of mask that the poll result revents reports, as select
 *	would: a hang-up or an error makes a descriptor readable and
 *	writable (the read or write then tells what happened), and a
 *	descriptor that is no longer open is ready for all of them, so that
 *	its owner finds out instead of the wait returning for it for ever.
 */
int ReadyMask(short revents, int mask)
{
    int ready = 0;
    if ((revents & POLLNVAL) != 0) {
        return mask;
    }
    if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        ready |= TCL_READABLE;
    }
    if ((revents & (POLLOUT | POLLHUP | POLLERR)) != 0) {
        ready |= TCL_WRITABLE;
    }
    if ((revents & POLLPRI) != 0) {
        ready |= TCL_EXCEPTION;
    }
    return ready & mask;
}

/*
 * FileHandlerEventProc --
 *	Tcl's service of a queued file event: calls the descriptor's handler
 *	with the events found ready, if it still has a handler and still
 *	asks for them.
 * Results:
 *	0 when file events are not being serviced now (the event stays
 *	queued), else 1.
 * Side effects:
 *	Whatever the handler does.
 */
int FileHandlerEventProc(Tcl_Event *event, int flags)
{
    if ((flags & TCL_FILE_EVENTS) == 0) {
        return 0;
    }
    FileHandler *handler = FindHandler(reinterpret_cast<FileHandlerEvent *>(event)->fd);
    if (handler != nullptr) {
        int mask = handler->readyMask & handler->mask;
        handler->readyMask = 0;
        if (mask != 0) {
            /* The handler may create or delete handlers: handler is not
             * used after the call. */
            handler->proc(handler->clientData, mask);
        }
    }
    return 1;
}

/*
 * WaitForEvent --
 *	Waits until a handler's descriptor is ready, an alert comes or the
 *	timeout has passed (no timeout: no limit; a zero one: a poll), and
 *	queues one event for each descriptor newly found ready.
 * Results:
 *	1 when a descriptor was ready or an alert came, else 0.
 * Side effects:
 *	Empties the wake pipe; queues file events.
 */
int WaitForEvent(const Tcl_Time *timePtr)
{
    std::vector<pollfd> &fds = notifier.pollFds;
    fds.clear();
    fds.push_back({notifier.wakePipe[0], POLLIN, 0});
    for (const FileHandler &handler : notifier.handlers) {
        short events = 0;
        events |= (handler.mask & TCL_READABLE) != 0 ? POLLIN : 0;
        events |= (handler.mask & TCL_WRITABLE) != 0 ? POLLOUT : 0;
        events |= (handler.mask & TCL_EXCEPTION) != 0 ? POLLPRI : 0;
        fds.push_back({handler.fd, events, 0});
    }
    timespec timeout = {};
    if (timePtr != nullptr) {
        long usec = std::max(timePtr->usec, 0L);
        timeout.tv_sec = std::max(timePtr->sec + usec / 1000000, 0L);
        timeout.tv_nsec = usec % 1000000 * 1000;
    }
    int found = ppoll(fds.data(), fds.size(), timePtr != nullptr ? &timeout : nullptr, nullptr);
    if (found <= 0) {
        return 0; /* timeout, or a signal */
    }
    if (fds[0].revents != 0) {
        char bytes[64];
        while (read(notifier.wakePipe[0], bytes, sizeof bytes) > 0) {
        }
    }
    /* No handler came or went since the descriptors were gathered. */
    for (size_t i = 1; i < fds.size(); i++) {
        FileHandler &handler = notifier.handlers[i - 1];
        int ready = ReadyMask(fds[i].revents, handler.mask);
        if (ready == 0) {
            continue;
        }
        if (handler.readyMask == 0) {
            auto *event = reinterpret_cast<FileHandlerEvent *>(Tcl_Alloc(sizeof(FileHandlerEvent)));
            event->header.proc = FileHandlerEventProc;
            event->fd = handler.fd;
            Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
        }
        handler.readyMask = ready;
    }
    return 1;
}

/*
 * CreateFileHandler --
 *	Registers proc for the events of mask on fd, in place of the handler
 *	fd had.
 * Results:
 *	None.
 * Side effects:
 *	The next wait watches fd.
 */
void CreateFileHandler(int fd, int mask, Tcl_FileProc *proc, ClientData clientData)
{
    FileHandler *handler = FindHandler(fd);
    if (handler == nullptr) {
        handler = &notifier.handlers.emplace_back(FileHandler{fd, 0, 0, nullptr, nullptr});
    }
    handler->mask = mask;
    handler->proc = proc;
    handler->clientData = clientData;
}

/*
 * DeleteFileHandler --
 *	Removes the handler of fd; an event still queued for fd then finds no
 *	handler and does nothing.
 * Results:
 *	None.
 * Side effects:
 *	The next wait no longer watches fd.
 */
void DeleteFileHandler(int fd)
{
    std::erase_if(notifier.handlers, [fd](const FileHandler &handler) { return handler.fd == fd; });
}

/*
 * InitNotifier --
 *	Prepares the calling thread's notifier.
 * Results:
 *	The thread's state, which Tcl hands to the alerts.
 * Side effects:
 *	Opens the wake pipe once per thread; a failure ends the process
 *	(Panic).
 */
ClientData InitNotifier()
{
    if (notifier.wakePipe[0] < 0 && pipe2(notifier.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Panic("Unable to create the event loop's wake pipe: %s\n", std::strerror(errno));
    }
    return &notifier;
}

/*
 * FinalizeNotifier --
 *	Ends a thread's notifier.
 * Results:
 *	None.
 * Side effects:
 *	Closes the wake pipe, so that a late alert writes nothing, and drops
 *	every handler.
 */
void FinalizeNotifier(ClientData clientData)
{
    auto *state = static_cast<NotifierState *>(clientData);
    std::lock_guard<std::mutex> lock(state->wakeMutex);
    for (int &end : state->wakePipe) {
        if (end >= 0) {
            close(end);
            end = -1;
        }
    }
    state->handlers.clear();
}

/*
 * AlertNotifier --
 *	Wakes the thread's wait, or makes its next wait return at once
 *	(Tcl_ThreadAlert, Tcl_AsyncMark), from any thread.
 * Results:
 *	None.
 * Side effects:
 *	Writes a byte to the wake pipe unless it is closed (or full).
 */
void AlertNotifier(ClientData clientData)
{
    auto *state = static_cast<NotifierState *>(clientData);
    std::lock_guard<std::mutex> lock(state->wakeMutex);
    if (state->wakePipe[1] >= 0) {
        char byte = 0;
        ssize_t ignored = write(state->wakePipe[1], &byte, 1);
        (void)ignored;
    }
}

/*
 * ServiceModeHook --
 *	Tcl's call when the service mode changes.
 * Results:
 *	None.
 */
void ServiceModeHook(int)
{
    /* Nothing to start: there is no notifier thread. */
}

Tcl_NotifierProcs eventNotifierProcs = {
    SetTimer,          /* setTimerProc */
    WaitForEvent,      /* waitForEventProc */
    CreateFileHandler, /* createFileHandlerProc */
    DeleteFileHandler, /* deleteFileHandlerProc */
    InitNotifier,      /* initNotifierProc */
    FinalizeNotifier,  /* finalizeNotifierProc */
    AlertNotifier,     /* alertNotifierProc */
    ServiceModeHook,   /* serviceModeHookProc */
};

} // namespace

/*
 * EventNotifier_Install --
 *	Puts the procedures above in place of Tcl's notifier. It must be
 *	called before any other Tcl function, for Tcl initialises the
 *	notifier of the first thread when it initialises itself.
 * Results:
 *	None.
 * Side effects:
 *	Every later notifier of the process is ours.
 */
void EventNotifier_Install()
{
    Tcl_SetNotifier(&eventNotifierProcs);
}
