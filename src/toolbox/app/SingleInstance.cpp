/*
 * SingleInstance.cpp --
 *
 *	The single-instance commands of the script (SingleInstance.h).
 */

#include "toolbox/app/SingleInstance.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <tk.h>

#include "toolbox/app/InstanceLock.h"

namespace {

/* The key of the state in the interpreter's associated data. */
constexpr const char STATE_KEY[] = "SingleInstance";

/* EWMH source indication of a _NET_ACTIVE_WINDOW request: 2, a request
 * of the user's (the start from the menu is one). openbox 3.6 de-iconifies
 * and raises the window on it, as on 1 (an application's). */
constexpr long SOURCE_USER = 2;

/* The lock file this process opened, claimed or held by another one;
 * invalid before the claim and when none could be made. Owned by the
 * interpreter's associated data. */
struct SingleInstanceState {
    UniqueFd lock;
    bool claimed = false;
};

void DeleteState(ClientData clientData, Tcl_Interp *)
{
    delete static_cast<SingleInstanceState *>(clientData);
}

/* X errors of the requests on another client's window (gone, say) are
 * that window's failure of the check, not the program's end. The guard
 * covers the requests made while it lives. */
int IgnoreXError(ClientData, XErrorEvent *)
{
    return 0;
}

class IgnoreXErrors {
public:
    explicit IgnoreXErrors(Display *display)
        : display_(display),
          handler_(Tk_CreateErrorHandler(display, -1, -1, -1, IgnoreXError, nullptr))
    {
    }
    /* Every error of the guarded requests has come in once XSync returns. */
    ~IgnoreXErrors()
    {
        XSync(display_, False);
        Tk_DeleteErrorHandler(handler_);
    }
    IgnoreXErrors(const IgnoreXErrors &) = delete;
    IgnoreXErrors &operator=(const IgnoreXErrors &) = delete;

private:
    Display *display_;
    Tk_ErrorHandler handler_;
};

/*
 * WindowPid --
 *	The _NET_WM_PID of a window.
 * Results:
 *	The pid, or -1 when the window has none (or is gone).
 * Side effects:
 *	A round trip to the X server.
 */
long WindowPid(Display *display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1) {
        pid = *reinterpret_cast<long *>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return pid;
}

/*
 * HasClass --
 *	Whether a window's WM_CLASS names the class given.
 * Results:
 *	True when its class part equals className.
 * Side effects:
 *	A round trip to the X server.
 */
bool HasClass(Display *display, Window window, const char *className)
{
    XClassHint hint = {nullptr, nullptr};
    if (XGetClassHint(display, window, &hint) == 0) {
        return false;
    }
    bool same = hint.res_class != nullptr && std::strcmp(hint.res_class, className) == 0;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return same;
}

/*
 * SetWindowPid --
 *	Sets _NET_WM_PID to this process's pid on a window, and the
 *	WM_CLIENT_MACHINE that EWMH asks to go with it.
 * Results:
 *	None.
 * Side effects:
 *	Changes the two properties.
 */
void SetWindowPid(Display *display, Window window)
{
    long pid = getpid();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char *>(&pid), 1);
    char host[HOST_NAME_MAX + 1] = "";
    if (gethostname(host, sizeof host - 1) == 0) {
        char *names[] = {host};
        XTextProperty text;
        if (XStringListToTextProperty(names, 1, &text) != 0) {
            XSetWMClientMachine(display, window, &text);
            XFree(text.value);
        }
    }
}

/*
 * WrapperWindow --
 *	The window that the window manager manages for a mapped toplevel:
 *	Tk's wrapper, the parent of the toplevel's own window (a window
 *	manager reparents the wrapper, not what is inside it).
 * Results:
 *	The wrapper, or None while the toplevel has none yet.
 * Side effects:
 *	A round trip to the X server.
 */
Window WrapperWindow(Tk_Window toplevel)
{
    Window inner = Tk_WindowId(toplevel);
    if (inner == None) {
        return None;
    }
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(Tk_Display(toplevel), inner, &root, &parent, &children, &count) == 0) {
        return None;
    }
    if (children != nullptr) {
        XFree(children);
    }
    return parent == root ? None : parent;
}

/*
 * SingleInstanceClaimCmd --
 *	SingleInstance_Claim: takes the lock of the main window's display.
 * Results:
 *	"1" when this process holds it, "0" when another one does; an error
 *	with the reason when no lock could be made.
 * Side effects:
 *	Keeps the lock file open for the other two commands.
 */
int SingleInstanceClaimCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    auto *state = static_cast<SingleInstanceState *>(clientData);
    if (argc != 1) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], "\"", nullptr);
        return TCL_ERROR;
    }
    Display *display = Tk_Display(Tk_MainWindow(interp));
    std::string error;
    InstanceClaim claim =
        InstanceLock_Claim(InstanceLock_UserFolders(),
                           InstanceLock_FileName(DisplayString(display)), state->lock, error);
    if (claim == InstanceClaim::Failed) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(error.c_str(), -1));
        return TCL_ERROR;
    }
    state->claimed = claim == InstanceClaim::Claimed;
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(state->claimed));
    return TCL_OK;
}

/*
 * SingleInstancePublishCmd --
 *	SingleInstance_Publish: marks the main window's wrapper with this
 *	process's pid and records the two in the claimed lock file. The
 *	property is on the server before the record names the window.
 * Results:
 *	"1" when recorded; "0" without a claimed lock or a wrapper yet.
 * Side effects:
 *	Sets _NET_WM_PID and WM_CLIENT_MACHINE; writes the lock file.
 */
int SingleInstancePublishCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                             const char *argv[])
{
    auto *state = static_cast<SingleInstanceState *>(clientData);
    if (argc != 1) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], "\"", nullptr);
        return TCL_ERROR;
    }
    Tk_Window mainWindow = Tk_MainWindow(interp);
    Window wrapper = WrapperWindow(mainWindow);
    bool published = false;
    if (state->claimed && wrapper != None) {
        SetWindowPid(Tk_Display(mainWindow), wrapper);
        XSync(Tk_Display(mainWindow), False);
        published = InstanceLock_WriteRecord(state->lock.Get(), {getpid(), wrapper});
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(published));
    return TCL_OK;
}

/*
 * SingleInstanceActivateCmd --
 *	SingleInstance_Activate: asks the window manager to bring the lock
 *	holder's window forward (de-iconify, raise, focus), after checking
 *	that the recorded window is the holder's: its _NET_WM_PID is the
 *	recorded pid and its WM_CLASS this program's class. A record naming
 *	a window that has gone and whose id another client got since fails
 *	the check.
 * Results:
 *	"1" when the request went out, "0" when there was no record, or the
 *	window failed the check.
 * Side effects:
 *	Sends the _NET_ACTIVE_WINDOW client message to the root window.
 */
int SingleInstanceActivateCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                              const char *argv[])
{
    auto *state = static_cast<SingleInstanceState *>(clientData);
    if (argc != 1) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", argv[0], "\"", nullptr);
        return TCL_ERROR;
    }
    Tk_Window mainWindow = Tk_MainWindow(interp);
    Display *display = Tk_Display(mainWindow);
    std::optional<InstanceRecord> record;
    if (state->lock.Valid() && !state->claimed) {
        record = InstanceLock_ReadRecord(state->lock.Get());
    }
    bool sent = false;
    if (record) {
        IgnoreXErrors guard(display);
        Window window = record->window;
        if (WindowPid(display, window) == record->pid &&
            HasClass(display, window, Tk_Class(mainWindow))) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = SOURCE_USER;
            event.xclient.data.l[1] = CurrentTime;
            sent = XSendEvent(display, DefaultRootWindow(display), False,
                              SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
        }
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(sent));
    return TCL_OK;
}

} // namespace

/*
 * SingleInstance_RegisterCommands --
 *	Creates SingleInstance_Claim, SingleInstance_Publish and
 *	SingleInstance_Activate, sharing one state owned by the interpreter.
 * Results:
 *	None.
 * Side effects:
 *	Creates the commands and the associated data.
 */
void SingleInstance_RegisterCommands(Tcl_Interp *interp)
{
    static const struct {
        const char *name;
        Tcl_CmdProc *proc;
    } commands[] = {
        {"SingleInstance_Claim", SingleInstanceClaimCmd},
        {"SingleInstance_Publish", SingleInstancePublishCmd},
        {"SingleInstance_Activate", SingleInstanceActivateCmd},
    };
    auto state = std::make_unique<SingleInstanceState>();
    for (const auto &command : commands) {
        Tcl_CreateCommand(interp, command.name, command.proc, state.get(), nullptr);
    }
    Tcl_SetAssocData(interp, STATE_KEY, DeleteState, state.release());
}
