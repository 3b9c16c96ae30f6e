/*
 * XSelectionServer.cpp --
 *
 *	ServeXSelection and the generic event handler that answers the
 *	conversion requests of the selections it serves (XSelectionServer.h).
 *
 *	A request is answered by the ICCCM's rules, at once: the answer goes
 *	into the requestor's property and a SelectionNotify names it, or
 *	names None for a refusal (a target not served, a request from before
 *	the ownership, a text too long for one request). Property None in a
 *	request is an old client's way of naming the target as the property.
 *	X errors of these requests (a requestor window that has gone) are
 *	ignored through a Tk error handler around each request's answer,
 *	without a round trip to the server.
 */

#include "toolbox/commands/XSelectionServer.h"

#include <X11/Xatom.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tk.h>
#include <vector>

/* Tk's display record and its list of the selections it owns (owner and
 * ownership time). */
#include "tkInt.h"
#include "tkSelect.h"

#include "toolbox/commands/SelectionCommands.h"
#include "toolbox/scripting/CommandArgs.h"

namespace {

/* The bytes of a global variable's text in UTF-8 (four bytes for a
 * character above U+FFFF). A write trace marks them stale; they are
 * encoded again at the next request, once per text. */
struct TextSource {
    Tcl_Interp *interp = nullptr;
    std::string varName;
    std::string bytes;
    bool stale = true;
};

/* A served selection: its text, and the serial and time of the ownership
 * that ServeXSelection saw (Tk takes a selection at CurrentTime and keeps
 * no time of its own). */
struct Served {
    TextSource *source = nullptr;
    int serial = 0;
    Time time = CurrentTime;
};

/* The atoms of the targets served and of the answers' types. */
struct Atoms {
    Atom targets, multiple, timestamp, text, utf8, atomPair;
};

/* The server of one interpreter, kept as its assoc data:
 *	window	 the window whose ownership is served (the main window)
 *	clock	 a window of its own whose property changes give the server's
 *		 time
 *	sources  by variable name
 *	served	 selection -> the source of its text
 *	maxBytes the longest text that fits one ChangeProperty request */
struct Server {
    Tcl_Interp *interp = nullptr;
    Tk_Window window = nullptr;
    TkDisplay *dispPtr = nullptr;
    Atoms atoms{};
    size_t maxBytes = 0;
    Window clock = None;
    Atom clockAtom = None;
    std::map<std::string, std::unique_ptr<TextSource>> sources;
    std::map<Atom, Served> served;
};

constexpr const char *SERVER_KEY = "orlithXSelectionServer";

/* The requests' X errors come from requestors that have gone or lied
 * about their windows; they are no failure of the toolbox. */
int IgnoreXError(ClientData, XErrorEvent *)
{
    return 0;
}

/*
 * TextTraceProc --
 *	Write and unset trace of a served variable.
 * Results:
 *	NULL (no error).
 * Side effects:
 *	Marks the source's bytes stale; an unset (which removes the trace)
 *	sets the trace again, unless the interpreter is being deleted.
 */
char *TextTraceProc(ClientData clientData, Tcl_Interp *interp, const char *, const char *,
                    int flags)
{
    if (flags & TCL_INTERP_DESTROYED) {
        return nullptr;
    }
    auto *source = static_cast<TextSource *>(clientData);
    source->stale = true;
    if (flags & TCL_TRACE_DESTROYED) {
        Tcl_TraceVar2(interp, source->varName.c_str(), nullptr,
                      TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS, TextTraceProc, source);
    }
    return nullptr;
}

/*
 * SourceBytes --
 *	The UTF-8 bytes of a source's variable, encoded when stale; an unset
 *	variable serves the empty text.
 * Results:
 *	The bytes, valid until the variable is written.
 */
const std::string &SourceBytes(TextSource &source)
{
    if (source.stale) {
        Tcl_Obj *value =
            Tcl_GetVar2Ex(source.interp, source.varName.c_str(), nullptr, TCL_GLOBAL_ONLY);
        int length = 0;
        const char *text = value != nullptr ? Tcl_GetStringFromObj(value, &length) : "";
        source.bytes =
            SelectionToExternal("utf-8", std::string_view(text, static_cast<size_t>(length)));
        source.stale = false;
    }
    return source.bytes;
}

/*
 * OwnerInfo --
 *	Tk's record of a selection while the server's window owns it.
 * Results:
 *	The record, or nullptr when another window or program owns it.
 */
TkSelectionInfo *OwnerInfo(const Server &server, Atom selection)
{
    for (TkSelectionInfo *info = server.dispPtr->selectionInfoPtr; info != nullptr;
         info = info->nextPtr) {
        if (info->selection == selection) {
            return info->owner == server.window ? info : nullptr;
        }
    }
    return nullptr;
}

/*
 * ServerTime --
 *	The X server's time now, from the PropertyNotify of an empty append
 *	to the clock window's property: one round trip, taken out of the
 *	event queue before Tk sees it.
 * Results:
 *	The time.
 */
Time ServerTime(const Server &server)
{
    Display *display = server.dispPtr->display;
    XChangeProperty(display, server.clock, server.clockAtom, XA_STRING, 8, PropModeAppend, nullptr,
                    0);
    XEvent event;
    XWindowEvent(display, server.clock, PropertyChangeMask, &event);
    return event.xproperty.time;
}

/* One request being answered. */
struct Request {
    Display *display;
    Window requestor;
    TextSource *source;
    Time owned;
};

/*
 * ConvertTarget --
 *	Writes the answer for one target into the requestor's property:
 *	TARGETS (ATOM), TIMESTAMP (INTEGER) or the text (UTF8_STRING for
 *	UTF8_STRING and TEXT, STRING for STRING, the UTF-8 bytes in each).
 * Results:
 *	True when the target is served and the answer fits one request.
 * Side effects:
 *	Changes the property; no error of the request is reported.
 */
bool ConvertTarget(const Server &server, const Request &request, Atom target, Atom property)
{
    const Atoms &atoms = server.atoms;
    if (target == atoms.targets) {
        long served[] = {static_cast<long>(atoms.targets),   static_cast<long>(atoms.multiple),
                         static_cast<long>(atoms.timestamp), static_cast<long>(atoms.utf8),
                         static_cast<long>(XA_STRING),       static_cast<long>(atoms.text)};
        XChangeProperty(request.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(served),
                        static_cast<int>(std::size(served)));
        return true;
    }
    if (target == atoms.timestamp) {
        long time = static_cast<long>(request.owned);
        XChangeProperty(request.display, request.requestor, property, XA_INTEGER, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&time), 1);
        return true;
    }
    Atom type;
    if (target == atoms.utf8 || target == atoms.text) {
        type = atoms.utf8;
    } else if (target == XA_STRING) {
        type = XA_STRING;
    } else {
        return false;
    }
    const std::string &bytes = SourceBytes(*request.source);
    if (bytes.size() > server.maxBytes) {
        return false;
    }
    XChangeProperty(request.display, request.requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(bytes.data()),
                    static_cast<int>(bytes.size()));
    return true;
}

/*
 * ConvertMultiple --
 *	Answers a MULTIPLE: reads its pair list (target, property) from the
 *	requestor's property, converts the first MULTIPLE_MAX_CONVERSIONS
 *	pairs and writes the list back with None as the property of every
 *	pair not converted (the rest, nested MULTIPLEs, targets not served).
 * Results:
 *	False when the whole request is refused: no property, no list, or
 *	one longer than MULTIPLE_MAX_PAIRS.
 * Side effects:
 *	Changes the pairs' properties and the list.
 */
bool ConvertMultiple(const Server &server, const Request &request, Atom property)
{
    if (property == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    int status = XGetWindowProperty(request.display, request.requestor, property, 0,
                                    static_cast<long>(2 * MULTIPLE_MAX_PAIRS), False,
                                    AnyPropertyType, &type, &format, &count, &after, &data);
    std::unique_ptr<unsigned char, int (*)(void *)> owned(data, XFree);
    if (status != Success || type == None || format != 32 || after > 0 || count < 2) {
        return false;
    }
    /* Xlib hands 32-bit items over as longs. */
    std::vector<long> pairs(reinterpret_cast<const long *>(data),
                            reinterpret_cast<const long *>(data) + count - count % 2);
    for (size_t i = 0; i < pairs.size(); i += 2) {
        Atom target = static_cast<Atom>(pairs[i]);
        Atom into = static_cast<Atom>(pairs[i + 1]);
        bool converted = i / 2 < MULTIPLE_MAX_CONVERSIONS && into != None &&
                         target != server.atoms.multiple &&
                         ConvertTarget(server, request, target, into);
        if (!converted) {
            pairs[i + 1] = None;
        }
    }
    XChangeProperty(request.display, request.requestor, property, type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(pairs.data()),
                    static_cast<int>(pairs.size()));
    return true;
}

/*
 * Answer --
 *	Converts one request of a served selection and tells the requestor.
 * Results:
 *	None.
 * Side effects:
 *	The answer's properties and a SelectionNotify to the requestor.
 */
void Answer(const Server &server, const XSelectionRequestEvent &event, TextSource *source,
            Time owned)
{
    Request request{event.display, event.requestor, source, owned};
    Atom property = event.property;
    /* An X time is 32 bits of milliseconds that wrap around. */
    bool beforeOwnership = event.time != CurrentTime && owned != CurrentTime &&
                           static_cast<int32_t>(static_cast<uint32_t>(event.time - owned)) < 0;
    bool converted = false;
    if (!beforeOwnership) {
        if (event.target == server.atoms.multiple) {
            converted = ConvertMultiple(server, request, property);
        } else {
            if (property == None) {
                property = event.target;
            }
            converted = ConvertTarget(server, request, event.target, property);
        }
    }
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = event.display;
    notify.xselection.requestor = event.requestor;
    notify.xselection.selection = event.selection;
    notify.xselection.target = event.target;
    notify.xselection.property = converted ? property : None;
    notify.xselection.time = event.time;
    XSendEvent(event.display, event.requestor, False, NoEventMask, &notify);
}

/*
 * SelectionRequestProc --
 *	Tk's generic event handler: takes a SelectionRequest of a served
 *	selection while the server's window owns it, and answers it.
 * Results:
 *	1 for a request answered here (Tk then does not see it), else 0.
 */
int SelectionRequestProc(ClientData clientData, XEvent *eventPtr)
{
    if (eventPtr->type != SelectionRequest) {
        return 0;
    }
    auto *server = static_cast<Server *>(clientData);
    const XSelectionRequestEvent &event = eventPtr->xselectionrequest;
    auto served = server->served.find(event.selection);
    if (event.display != server->dispPtr->display || served == server->served.end()) {
        return 0;
    }
    TkSelectionInfo *info = OwnerInfo(*server, event.selection);
    if (info == nullptr || event.owner != Tk_WindowId(info->owner)) {
        return 0;
    }
    /* An ownership that ServeXSelection did not see has no known time. */
    Time owned = info->serial == served->second.serial ? served->second.time : CurrentTime;
    Tk_ErrorHandler errors =
        Tk_CreateErrorHandler(event.display, -1, -1, -1, IgnoreXError, nullptr);
    Answer(*server, event, served->second.source, owned);
    Tk_DeleteErrorHandler(errors);
    return 1;
}

/*
 * DeleteServer --
 *	Assoc data delete procedure: the interpreter goes.
 * Results:
 *	None.
 * Side effects:
 *	Removes the generic handler and frees the server; the variables'
 *	traces go with the interpreter (they do nothing once it is being
 *	deleted), the clock window with the display's connection.
 */
void DeleteServer(ClientData clientData, Tcl_Interp *)
{
    std::unique_ptr<Server> server(static_cast<Server *>(clientData));
    Tk_DeleteGenericHandler(SelectionRequestProc, server.get());
}

/*
 * ServerOf --
 *	The interpreter's server, made on the first call for its main window.
 * Results:
 *	The server.
 * Side effects:
 *	May make it and install its generic handler.
 */
Server *ServerOf(Tcl_Interp *interp, Tk_Window window)
{
    auto *server = static_cast<Server *>(Tcl_GetAssocData(interp, SERVER_KEY, nullptr));
    if (server != nullptr) {
        return server;
    }
    auto made = std::make_unique<Server>();
    made->interp = interp;
    made->window = window;
    made->dispPtr = reinterpret_cast<TkWindow *>(window)->dispPtr;
    made->atoms = {Tk_InternAtom(window, "TARGETS"),     Tk_InternAtom(window, "MULTIPLE"),
                   Tk_InternAtom(window, "TIMESTAMP"),   Tk_InternAtom(window, "TEXT"),
                   Tk_InternAtom(window, "UTF8_STRING"), Tk_InternAtom(window, "ATOM_PAIR")};
    Display *display = Tk_Display(window);
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) {
        units = XMaxRequestSize(display);
    }
    /* A ChangeProperty request carries 24 bytes besides its data, and 4
     * more for a big request's length. */
    made->maxBytes = static_cast<size_t>(units) * 4 - 28;
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    made->clock =
        XCreateWindow(display, RootWindow(display, Tk_ScreenNumber(window)), 0, 0, 1, 1, 0,
                      CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
    made->clockAtom = Tk_InternAtom(window, "ORLITH_CLOCK");
    server = made.release();
    Tcl_SetAssocData(interp, SERVER_KEY, DeleteServer, server);
    Tk_CreateGenericHandler(SelectionRequestProc, server);
    return server;
}

} // namespace

/*
 * ServeXSelectionCmd --
 *	ServeXSelection selection varName: the main window, which has just
 *	taken the selection with Tk's `selection own`, serves it with the
 *	text of the global variable for as long as it owns it: targets
 *	TARGETS, MULTIPLE, TIMESTAMP, UTF8_STRING, STRING and TEXT, the
 *	text's UTF-8 bytes in each. Tk takes a selection at CurrentTime, so
 *	the command notes the server's time (one round trip) as the
 *	ownership's time: requests stamped before it are refused, TIMESTAMP
 *	answers it. An ownership taken again without the command is served
 *	as well, with no time known.
 * Results:
 *	Empty; an error with an empty message for a wrong count or without a
 *	main window.
 * Side effects:
 *	The first call installs the server's generic handler; a trace on the
 *	variable keeps its encoded bytes current.
 */
int ServeXSelectionCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Tk_Window window = Tk_MainWindow(interp);
    if (argc != 3 || window == nullptr) {
        return FailQuietly(interp);
    }
    Server *server = ServerOf(interp, window);
    std::unique_ptr<TextSource> &source = server->sources[argv[2]];
    if (source == nullptr) {
        source = std::make_unique<TextSource>();
        source->interp = interp;
        source->varName = argv[2];
        Tcl_TraceVar2(interp, argv[2], nullptr,
                      TCL_GLOBAL_ONLY | TCL_TRACE_WRITES | TCL_TRACE_UNSETS, TextTraceProc,
                      source.get());
    }
    Atom selection = Tk_InternAtom(window, argv[1]);
    Served &served = server->served[selection];
    served.source = source.get();
    TkSelectionInfo *info = OwnerInfo(*server, selection);
    if (info != nullptr) {
        served.serial = info->serial;
        served.time = ServerTime(*server);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
