/*
 * XSelectionCommands.cpp --
 *
 *	GetXSelection.
 */

#include "toolbox/commands/XSelectionCommands.h"

#include <X11/Xatom.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tk.h>
#include <vector>

#include "toolbox/commands/SelectionCommands.h"
#include "toolbox/scripting/CommandArgs.h"

namespace {

/*
 * IsUtf8 --
 *	Whether bytes are well-formed UTF-8: no overlong forms, no surrogate
 *	halves, nothing above U+10FFFF.
 */
bool IsUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char lead = static_cast<unsigned char>(bytes[i]);
        size_t extra;
        uint32_t min;
        uint32_t code;
        if (lead < 0x80) {
            i++;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; k++) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

/* ------------------------------------------------------------------------
 * Reading a selection.
 */

enum class Outcome { Pending, Text, NoOwner, Refused, NoAnswer, TooLong };

/*
 * One conversion request and its answer. The requestor is a window of its
 * own, made for this request only, so that a late answer to an earlier
 * request (an owner that woke up) can never be taken for this one.
 */
struct Transfer {
    Display *display = nullptr;
    Window window = 0;
    Atom property = 0;
    Atom incr = 0;
    bool incremental = false;
    Outcome outcome = Outcome::Pending;
    std::string bytes;                /* format 8 data */
    std::vector<unsigned long> items; /* format 32 data (atoms) */
};

/* The transfer under way, seen by the event handler; one at a time. */
Transfer *current = nullptr;

/*
 * Finish --
 *	Ends a transfer with outcome, unless it has ended already.
 * Results:
 *	None.
 * Side effects:
 *	Sets the transfer's outcome, which ends the wait for it.
 */
void Finish(Transfer *transfer, Outcome outcome)
{
    if (transfer->outcome == Outcome::Pending) {
        transfer->outcome = outcome;
    }
}

/* X errors of a transfer's own requests are the transfer's failure, not
 * the program's end. A guard covers the requests made while it lives
 * (Tk keeps matching their later errors to it) and no other. */
int IgnoreXError(ClientData, XErrorEvent *)
{
    return 0;
}

class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display *display)
        : handler_(Tk_CreateErrorHandler(display, -1, -1, -1, IgnoreXError, nullptr))
    {
    }
    ~IgnoreXErrors() { Tk_DeleteErrorHandler(handler_); }
    IgnoreXErrors(const IgnoreXErrors &) = delete;
    IgnoreXErrors &operator=(const IgnoreXErrors &) = delete;

private:
    Tk_ErrorHandler handler_;
};

/*
 * ReadProperty --
 *	Takes the answer's property (deleting it, which also asks an
 *	incremental owner for its next piece) and adds it to the transfer.
 * Results:
 *	None.
 * Side effects:
 *	Deletes the property; finishes the transfer when the answer is
 *	refused, too long or complete.
 */
void ReadProperty(Transfer *transfer, bool first)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long units = static_cast<long>(X_SELECTION_MAX_BYTES / 4 + 1);
    IgnoreXErrors errors(transfer->display);
    int status =
        XGetWindowProperty(transfer->display, transfer->window, transfer->property, 0, units, True,
                           AnyPropertyType, &type, &format, &count, &after, &data);
    std::unique_ptr<unsigned char, int (*)(void *)> owned(data, XFree);
    if (status != Success || type == None) {
        Finish(transfer, Outcome::Refused);
        return;
    }
    if (first && type == transfer->incr) {
        transfer->incremental = true;
        return;
    }
    if (format == 8) {
        transfer->bytes.append(reinterpret_cast<const char *>(data), count);
    } else if (format == 32) {
        /* Xlib hands 32-bit items over as longs. */
        const unsigned long *longs = reinterpret_cast<const unsigned long *>(data);
        transfer->items.insert(transfer->items.end(), longs, longs + count);
    }
    if (after > 0 || transfer->bytes.size() + transfer->items.size() * 4 > X_SELECTION_MAX_BYTES) {
        Finish(transfer, Outcome::TooLong);
    } else if (!transfer->incremental || count == 0) {
        Finish(transfer, Outcome::Text);
    }
}

/*
 * TransferEventProc --
 *	Tk's generic event handler while a transfer is under way: takes the
 *	events of the transfer's own window, which Tk does not know.
 * Results:
 *	1 for an event of that window (Tk then ignores it), else 0.
 */
int TransferEventProc(ClientData, XEvent *event)
{
    Transfer *transfer = current;
    if (transfer == nullptr || event->xany.window != transfer->window) {
        return 0;
    }
    if (transfer->outcome != Outcome::Pending) {
        return 1;
    }
    if (event->type == SelectionNotify && !transfer->incremental) {
        if (event->xselection.property == None) {
            Finish(transfer, Outcome::Refused);
        } else {
            ReadProperty(transfer, true);
        }
    } else if (event->type == PropertyNotify && transfer->incremental &&
               event->xproperty.atom == transfer->property &&
               event->xproperty.state == PropertyNewValue) {
        ReadProperty(transfer, false);
    }
    return 1;
}

/*
 * ExpireTransfer --
 *	Timer handler of a transfer's deadline.
 * Results:
 *	None.
 * Side effects:
 *	Ends the transfer with NoAnswer, unless it has ended already.
 */
void ExpireTransfer(ClientData clientData)
{
    Finish(static_cast<Transfer *>(clientData), Outcome::NoAnswer);
}

using Clock = std::chrono::steady_clock;

/*
 * Convert --
 *	Asks the owner of a selection for one target and waits, in a nested
 *	event loop, for the whole answer or the deadline.
 * Results:
 *	The transfer's outcome; its data in transfer.
 */
Outcome Convert(Tk_Window tkwin, Atom selection, Atom target, Clock::time_point deadline,
                Transfer &transfer)
{
    Display *display = Tk_Display(tkwin);
    if (XGetSelectionOwner(display, selection) == None) {
        return Outcome::NoOwner;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        return Outcome::NoAnswer;
    }
    transfer.display = display;
    transfer.property = Tk_InternAtom(tkwin, "ORLITH_SELECTION");
    transfer.incr = Tk_InternAtom(tkwin, "INCR");
    {
        IgnoreXErrors errors(display);
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        transfer.window =
            XCreateWindow(display, RootWindow(display, Tk_ScreenNumber(tkwin)), 0, 0, 1, 1, 0,
                          CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
        XConvertSelection(display, selection, target, transfer.property, transfer.window,
                          CurrentTime);
        XFlush(display);
    }

    current = &transfer;
    Tk_CreateGenericHandler(TransferEventProc, nullptr);
    Tcl_TimerToken timer =
        Tcl_CreateTimerHandler(static_cast<int>(left.count()), ExpireTransfer, &transfer);
    while (transfer.outcome == Outcome::Pending) {
        Tcl_DoOneEvent(TCL_ALL_EVENTS);
    }
    Tcl_DeleteTimerHandler(timer);
    Tk_DeleteGenericHandler(TransferEventProc, nullptr);
    current = nullptr;

    IgnoreXErrors errors(display);
    XDestroyWindow(display, transfer.window);
    XFlush(display);
    return transfer.outcome;
}

/* The failures of GetXSelection: message and last word of the error code. */
struct Failure {
    Outcome outcome;
    const char *message;
    const char *code;
};
constexpr Failure failures[] = {
    {Outcome::NoOwner, "the selection has no owner", "NOOWNER"},
    {Outcome::Refused, "the owner gives no text", "REFUSED"},
    {Outcome::NoAnswer, "the owner did not answer in time", "NOANSWER"},
    {Outcome::TooLong, "the owner's text is too long", "TOOLONG"},
};

/*
 * Fail --
 *	Sets the message and error code of a transfer that failed.
 * Results:
 *	TCL_ERROR.
 */
int Fail(Tcl_Interp *interp, Outcome outcome)
{
    for (const Failure &failure : failures) {
        if (failure.outcome == outcome) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(failure.message, -1));
            Tcl_SetErrorCode(interp, "ORLITH", "SELECTION", failure.code, nullptr);
            break;
        }
    }
    return TCL_ERROR;
}

/*
 * OffersUtf8 --
 *	Whether an answer to TARGETS names UTF8_STRING.
 * Results:
 *	True when it does.
 */
bool OffersUtf8(const Transfer &targets, Atom utf8)
{
    return std::find(targets.items.begin(), targets.items.end(), utf8) != targets.items.end();
}

} // namespace

/*
 * GetXSelectionCmd --
 *	GetXSelection selection timeoutMs: the text of a selection, asked of
 *	its owner as UTF8_STRING when its TARGETS name it, else as STRING,
 *	whose bytes are taken as UTF-8 when they are UTF-8 and as Latin-1
 *	otherwise. Both requests together wait at most timeoutMs; the other
 *	events of the program are handled meanwhile.
 * Results:
 *	The text; or an error whose code is ORLITH SELECTION and one of
 *	NOOWNER, REFUSED (no text form), NOANSWER (the deadline passed, also
 *	for an owner still sending), TOOLONG (more than
 *	X_SELECTION_MAX_BYTES) or BUSY (called from inside the wait).
 */
int GetXSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Tk_Window tkwin = Tk_MainWindow(interp);
    if (argc != 3 || tkwin == nullptr) {
        return FailQuietly(interp);
    }
    if (current != nullptr) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("a selection is being read", -1));
        Tcl_SetErrorCode(interp, "ORLITH", "SELECTION", "BUSY", nullptr);
        return TCL_ERROR;
    }
    long timeout = std::clamp(AutoBaseNumber(argv[2]), 0L, 60000L);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
    Atom selection = Tk_InternAtom(tkwin, argv[1]);
    Atom utf8 = Tk_InternAtom(tkwin, "UTF8_STRING");

    Transfer targets;
    Outcome outcome = Convert(tkwin, selection, Tk_InternAtom(tkwin, "TARGETS"), deadline, targets);
    if (outcome != Outcome::Text && outcome != Outcome::Refused) {
        return Fail(interp, outcome);
    }
    bool asUtf8 = outcome == Outcome::Text && OffersUtf8(targets, utf8);
    Transfer text;
    outcome = Convert(tkwin, selection, asUtf8 ? utf8 : XA_STRING, deadline, text);
    if (outcome != Outcome::Text) {
        return Fail(interp, outcome);
    }
    bool utf8Bytes = asUtf8 || IsUtf8(text.bytes);
    Tcl_SetObjResult(interp, SelectionFromExternal(utf8Bytes ? "utf-8" : "iso8859-1", text.bytes));
    return TCL_OK;
}
