/*
 * selection_requestor.cpp --
 *
 *	An X client that asks the owner of a selection for conversions the
 *	way a careless or hostile client may: the selection tests run it
 *	against the toolbox.
 *
 *	selection-requestor vanish COUNT SELECTION
 *	    COUNT windows each ask for UTF8_STRING and are destroyed right
 *	    after their request; prints "sent COUNT".
 *	selection-requestor noread COUNT SELECTION TIMEOUT_MS
 *	    COUNT windows each ask for UTF8_STRING and never read the answer;
 *	    prints "answered N" with the answers seen within the deadline.
 *	selection-requestor multiple PAIRS SELECTION TIMEOUT_MS
 *	    one MULTIPLE request of PAIRS pairs (targets UTF8_STRING, STRING
 *	    and TEXT in turn, each into a property of its own); prints
 *	    "refused", or "converted C prefix 0|1 bytes B": how many pairs
 *	    kept their property in the list written back, whether those are
 *	    the first ones, and the length of the first pair's answer.
 *	selection-requestor get SELECTION TARGET PROPERTY TIME TIMEOUT_MS
 *	    one request (PROPERTY "None" asks with property None, TIME 0 is
 *	    CurrentTime); prints "property NAME type NAME format N" and a
 *	    second line with the data: atom names, numbers, or hexadecimal.
 *	selection-requestor repeat COUNT SELECTION TARGET BYTES TIMEOUT_MS
 *	    one untimed request, then COUNT in a row from one window, each
 *	    answer read whole (INCR too) and checked to be BYTES long;
 *	    prints "median US mean US": microseconds per read, from the
 *	    request to the property read and deleted. Selection benchmarks
 *	    run it so that one process start serves many reads.
 *
 *	Exit status 0, or 1 with a message when no answer came in time.
 */

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/* Errors of requests to windows that are gone are expected here. */
int IgnoreError(Display *, XErrorEvent *)
{
    return 0;
}

Window NewWindow(Display *display)
{
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    return XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                         InputOnly, CopyFromParent, CWEventMask, &attributes);
}

/*
 * NextEvent --
 *	Waits for the next event until the deadline, sleeping in poll(2) on
 *	the connection so that an answer is seen as soon as it comes.
 * Results:
 *	True with the event in event; false at the deadline.
 */
bool NextEvent(Display *display, Clock::time_point deadline, XEvent &event)
{
    while (XPending(display) == 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()) + 1);
    }
    XNextEvent(display, &event);
    return true;
}

/*
 * NextNotify --
 *	Waits for the next SelectionNotify until the deadline.
 * Results:
 *	True with the event in notify; false at the deadline.
 */
bool NextNotify(Display *display, Clock::time_point deadline, XSelectionEvent &notify)
{
    XEvent event;
    while (NextEvent(display, deadline, event)) {
        if (event.type == SelectionNotify) {
            notify = event.xselection;
            return true;
        }
    }
    return false;
}

std::string AtomName(Display *display, Atom atom)
{
    if (atom == None) {
        return "None";
    }
    char *name = XGetAtomName(display, atom);
    std::string text = name != nullptr ? name : "?";
    XFree(name);
    return text;
}

Clock::time_point Deadline(const char *milliseconds)
{
    return Clock::now() + std::chrono::milliseconds(std::atol(milliseconds));
}

int Vanish(Display *display, int count, Atom selection)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom property = XInternAtom(display, "ORLITH_VANISH", False);
    for (int i = 0; i < count; i++) {
        Window window = NewWindow(display);
        XConvertSelection(display, selection, utf8, property, window, CurrentTime);
        XDestroyWindow(display, window);
    }
    XSync(display, False);
    std::printf("sent %d\n", count);
    return 0;
}

int NoRead(Display *display, int count, Atom selection, Clock::time_point deadline)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom property = XInternAtom(display, "ORLITH_NOREAD", False);
    for (int i = 0; i < count; i++) {
        XConvertSelection(display, selection, utf8, property, NewWindow(display), CurrentTime);
    }
    XFlush(display);
    int answered = 0;
    XSelectionEvent notify;
    while (answered < count && NextNotify(display, deadline, notify)) {
        answered++;
    }
    std::printf("answered %d\n", answered);
    return 0;
}

int Multiple(Display *display, int pairs, Atom selection, Clock::time_point deadline)
{
    Atom targets[] = {XInternAtom(display, "UTF8_STRING", False), XA_STRING,
                      XInternAtom(display, "TEXT", False)};
    std::vector<std::string> names;
    for (int i = 0; i < pairs; i++) {
        names.push_back("ORLITH_PAIR_" + std::to_string(i));
    }
    std::vector<char *> pointers;
    for (std::string &name : names) {
        pointers.push_back(name.data());
    }
    std::vector<Atom> properties(static_cast<size_t>(pairs));
    XInternAtoms(display, pointers.data(), pairs, False, properties.data());
    std::vector<long> list;
    for (int i = 0; i < pairs; i++) {
        list.push_back(static_cast<long>(targets[i % 3]));
        list.push_back(static_cast<long>(properties[static_cast<size_t>(i)]));
    }
    Window window = NewWindow(display);
    Atom pairList = XInternAtom(display, "ORLITH_PAIRS", False);
    XChangeProperty(display, window, pairList, XInternAtom(display, "ATOM_PAIR", False), 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(list.data()),
                    static_cast<int>(list.size()));
    XConvertSelection(display, selection, XInternAtom(display, "MULTIPLE", False), pairList, window,
                      CurrentTime);
    XSelectionEvent notify;
    if (!NextNotify(display, deadline, notify)) {
        std::fprintf(stderr, "selection-requestor: no answer\n");
        return 1;
    }
    if (notify.property == None) {
        std::printf("refused\n");
        return 0;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, window, pairList, 0, 2L * pairs, False, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    const unsigned long *items = reinterpret_cast<const unsigned long *>(data);
    int converted = 0;
    bool prefix = true;
    for (unsigned long i = 1; i < count; i += 2) {
        if (items[i] != None) {
            prefix = prefix && converted == static_cast<int>(i / 2);
            converted++;
        }
    }
    XFree(data);
    data = nullptr;
    XGetWindowProperty(display, window, properties[0], 0, 1L << 20, False, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    std::printf("converted %d prefix %d bytes %lu\n", converted, prefix ? 1 : 0,
                type == None ? 0 : count);
    XFree(data);
    return 0;
}

int Get(Display *display, Atom selection, const char *target, const char *property, long time,
        Clock::time_point deadline)
{
    Window window = NewWindow(display);
    Atom asked = std::strcmp(property, "None") == 0 ? None : XInternAtom(display, property, False);
    XConvertSelection(display, selection, XInternAtom(display, target, False), asked, window,
                      static_cast<Time>(time));
    XSelectionEvent notify;
    if (!NextNotify(display, deadline, notify)) {
        std::fprintf(stderr, "selection-requestor: no answer\n");
        return 1;
    }
    std::printf("property %s", AtomName(display, notify.property).c_str());
    if (notify.property == None) {
        std::printf("\n");
        return 0;
    }
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, window, notify.property, 0, 1L << 22, True, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    std::printf(" type %s format %d\n", AtomName(display, type).c_str(), format);
    for (unsigned long i = 0; i < count; i++) {
        if (format == 32 && type == XA_ATOM) {
            Atom atom = reinterpret_cast<const unsigned long *>(data)[i];
            std::printf("%s%s", i > 0 ? " " : "", AtomName(display, atom).c_str());
        } else if (format == 32) {
            std::printf("%s%lu", i > 0 ? " " : "",
                        reinterpret_cast<const unsigned long *>(data)[i]);
        } else if (format == 8) {
            std::printf("%02x", data[i]);
        }
    }
    std::printf("\n");
    XFree(data);
    return 0;
}

/*
 * ReadAnswer --
 *	Reads and deletes the answer in a property, following INCR to its
 *	empty last piece.
 * Results:
 *	The bytes read, or -1 when a piece did not come before the deadline.
 */
long ReadAnswer(Display *display, Window window, Atom property, Atom incr,
                Clock::time_point deadline)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(display, window, property, 0, 1L << 22, True, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    XFree(data);
    if (type != incr) {
        return type == None ? 0 : static_cast<long>(count * static_cast<unsigned long>(format / 8));
    }
    long bytes = 0;
    XEvent event;
    while (NextEvent(display, deadline, event)) {
        if (event.type != PropertyNotify || event.xproperty.atom != property ||
            event.xproperty.state != PropertyNewValue) {
            continue;
        }
        data = nullptr;
        XGetWindowProperty(display, window, property, 0, 1L << 22, True, AnyPropertyType, &type,
                           &format, &count, &after, &data);
        XFree(data);
        if (count == 0) {
            return bytes;
        }
        bytes += static_cast<long>(count * static_cast<unsigned long>(format / 8));
    }
    return -1;
}

int Repeat(Display *display, int count, Atom selection, const char *target, long bytes,
           Clock::time_point deadline)
{
    Window window = NewWindow(display);
    Atom asked = XInternAtom(display, target, False);
    Atom property = XInternAtom(display, "ORLITH_REPEAT", False);
    Atom incr = XInternAtom(display, "INCR", False);
    std::vector<double> times;
    for (int i = 0; i <= count; i++) {
        Clock::time_point started = Clock::now();
        XConvertSelection(display, selection, asked, property, window, CurrentTime);
        XSelectionEvent notify;
        if (!NextNotify(display, deadline, notify)) {
            std::fprintf(stderr, "selection-requestor: no answer\n");
            return 1;
        }
        long got =
            notify.property == None ? 0 : ReadAnswer(display, window, property, incr, deadline);
        if (got != bytes) {
            std::fprintf(stderr, "selection-requestor: read %ld bytes, not %ld\n", got, bytes);
            return 1;
        }
        std::chrono::duration<double, std::micro> took = Clock::now() - started;
        /* The first read, which may find the owner's caches cold, is not timed. */
        if (i > 0) {
            times.push_back(took.count());
        }
    }
    double mean = 0;
    for (double time : times) {
        mean += time / static_cast<double>(times.size());
    }
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    std::printf("median %.1f mean %.1f\n", times[static_cast<size_t>(count / 2)], mean);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr || argc < 4) {
        std::fprintf(stderr, "usage: selection-requestor vanish|noread|multiple|get|repeat ...\n");
        return 2;
    }
    XSetErrorHandler(IgnoreError);
    std::string mode = argv[1];
    Atom selection = XInternAtom(display, argv[3], False);
    int count = std::atoi(argv[2]);
    int status = 2;
    if (mode == "vanish") {
        status = Vanish(display, count, selection);
    } else if (mode == "noread" && argc == 5) {
        status = NoRead(display, count, selection, Deadline(argv[4]));
    } else if (mode == "multiple" && argc == 5) {
        status = Multiple(display, count, selection, Deadline(argv[4]));
    } else if (mode == "get" && argc == 7) {
        selection = XInternAtom(display, argv[2], False);
        status = Get(display, selection, argv[3], argv[4], std::atol(argv[5]), Deadline(argv[6]));
    } else if (mode == "repeat" && argc == 7 && count > 0) {
        status = Repeat(display, count, selection, argv[4], std::atol(argv[5]), Deadline(argv[6]));
    }
    XCloseDisplay(display);
    return status;
}
