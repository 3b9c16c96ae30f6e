/*
 * ForeignScripts.cpp --
 *
 *	The refusal of sent commands (ForeignScripts.h).
 *
 *	How Tk receives a command (tkUnixSend.c): the sender appends records
 *	to the property "Comm" of the receiver's comm window; each record is
 *	a string "c" followed by NUL-terminated fields "-n NAME", "-s SCRIPT"
 *	and "-r WINDOW SERIAL". On the PropertyNotify, Tk reads the property
 *	(deleting it), looks for an interpreter of this process registered as
 *	NAME, evaluates SCRIPT there, and appends the result or error to the
 *	sender's comm window; for an unknown NAME the answer is the error
 *	'receiver never heard of interpreter "NAME"'.
 *
 *	The generic handler below sees that PropertyNotify before Tk does.
 *	With the server grabbed, so that no other client can add a record in
 *	between, it reads and deletes the property, writes it back with every
 *	"-n NAME" field naming FOREIGN_SEND_REFUSED_NAME, and lets Tk handle
 *	the event at once. Tk then answers every command with its own error
 *	and evaluates none; replies and everything else in the property are
 *	left as they were.
 */

#include "toolbox/app/ForeignScripts.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <tk.h>
/* Tk's display record: its comm window and the atom of "Comm". */
#include "tkInt.h"

namespace {

/* Most bytes of pending records read at one event; a bigger property (no
 * sender writes one) is dropped unanswered. */
constexpr long MAX_PENDING_BYTES = 1L << 20;

/* True while Tk handles the event whose property was rewritten here, so
 * that the handler lets it through. */
bool passingRewritten = false;

/* X errors of the requests below (the comm window going away, say) are
 * ignored instead of ending the program through Xlib's default handler. */
int IgnoreXError(ClientData, XErrorEvent *)
{
    return 0;
}

/*
 * Readdress --
 *	Rewrites the records of a "Comm" property: every NUL-separated field
 *	that begins with "-n " (Tk reads the interpreter name from exactly
 *	those) names FOREIGN_SEND_REFUSED_NAME instead.
 * Results:
 *	The rewritten bytes; a last field without its NUL stays without one.
 * Side effects:
 *	None.
 */
std::string Readdress(std::string_view records)
{
    std::string out;
    out.reserve(records.size() + 64);
    size_t start = 0;
    while (start < records.size()) {
        size_t end = records.find('\0', start);
        bool terminated = end != std::string_view::npos;
        std::string_view field = records.substr(start, (terminated ? end : records.size()) - start);
        if (field.starts_with("-n ")) {
            out += "-n ";
            out += FOREIGN_SEND_REFUSED_NAME;
        } else {
            out += field;
        }
        if (!terminated) {
            break;
        }
        out += '\0';
        start = end + 1;
    }
    return out;
}

/*
 * RefuseSentCommands --
 *	Tk generic handler: readdresses the commands of a new "Comm"
 *	property, as the comment at the top of this file tells.
 * Results:
 *	1 when it dealt with a new value of the comm window's "Comm"
 *	property (Tk has then handled the rewritten one), else 0.
 * Side effects:
 *	Grabs the X server for a few requests; rewrites or deletes the
 *	property.
 */
int RefuseSentCommands(ClientData, XEvent *eventPtr)
{
    if (eventPtr->type != PropertyNotify || eventPtr->xproperty.state != PropertyNewValue ||
        passingRewritten) {
        return 0;
    }
    Display *display = eventPtr->xany.display;
    TkDisplay *dispPtr = TkGetDisplay(display);
    if (dispPtr == nullptr || dispPtr->commTkwin == nullptr ||
        eventPtr->xproperty.atom != dispPtr->commProperty ||
        eventPtr->xproperty.window != Tk_WindowId(dispPtr->commTkwin)) {
        return 0;
    }
    Window comm = eventPtr->xproperty.window;
    Atom property = dispPtr->commProperty;

    Tk_ErrorHandler errors = Tk_CreateErrorHandler(display, -1, -1, -1, IgnoreXError, nullptr);
    XGrabServer(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    int read = XGetWindowProperty(display, comm, property, 0, MAX_PENDING_BYTES / 4, True,
                                  AnyPropertyType, &type, &format, &count, &after, &data);
    bool pass = read == Success && type == XA_STRING && format == 8 && after == 0;
    if (pass) {
        std::string rewritten = Readdress({reinterpret_cast<const char *>(data), count});
        XChangeProperty(display, comm, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(rewritten.data()),
                        static_cast<int>(rewritten.size()));
    } else {
        XDeleteProperty(display, comm, property);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (pass) {
        passingRewritten = true;
        Tk_HandleEvent(eventPtr);
        passingRewritten = false;
    }
    XUngrabServer(display);
    XFlush(display);
    Tk_DeleteErrorHandler(errors);
    return 1;
}

} // namespace

/*
 * ForeignScripts_RefuseSend --
 *	Unless ORLITH_TEST_SEND is "1", makes Tk carry out no command sent to
 *	this application. Must run after Tk_Init and before the event loop
 *	first handles X events.
 * Results:
 *	None.
 * Side effects:
 *	Installs a Tk generic event handler for the life of the process.
 */
void ForeignScripts_RefuseSend()
{
    const char *testing = std::getenv("ORLITH_TEST_SEND");
    if (testing != nullptr && std::strcmp(testing, "1") == 0) {
        return;
    }
    Tk_CreateGenericHandler(RefuseSentCommands, nullptr);
}
