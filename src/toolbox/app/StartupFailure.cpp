/*
 * StartupFailure.cpp --
 *
 *	The dialog of a toolbox that cannot start (StartupFailure.h).
 */

#include "toolbox/app/StartupFailure.h"

#include <string>
#include <tk.h>
#include <unistd.h>

#include "version/ToolboxVersion.h"

namespace {

/*
 * Paragraph --
 *	The message as one paragraph for the dialog: its line breaks, made
 *	for a terminal, become blanks, and the blank lines at its end go, so
 *	that the dialog wraps the text to its own width.
 * Results:
 *	The paragraph.
 */
std::string Paragraph(std::string_view message)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.remove_suffix(1);
    }
    std::string text(message);
    for (char &c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text;
}

} // namespace

/*
 * StartupFailure_Show --
 *	Shows the message of a failed start in a dialog with the toolbox's
 *	name as title and waits until the user chooses OK. It does so only
 *	when standard error is not a terminal (there the message was written,
 *	and it is read) and Tk has its main window, that is the display is
 *	open. An error of the dialog itself is left unreported: the message
 *	is on standard error already.
 * Results:
 *	None.
 * Side effects:
 *	Sources lib/messageBox.tcl when Et_MessageBox is not defined yet;
 *	runs the event loop while the dialog is up.
 */
void StartupFailure_Show(Tcl_Interp *interp, std::string_view message)
{
    if (isatty(STDERR_FILENO) || Tk_MainWindow(interp) == nullptr) {
        return;
    }
    if (Tcl_GlobalEval(interp, "if {[info commands Et_MessageBox] eq {}} {\n"
                               "    source lib/messageBox.tcl\n"
                               "}") != TCL_OK) {
        return;
    }
    std::string text = Paragraph(message);
    Tcl_Obj *objv[] = {
        Tcl_NewStringObj("Et_MessageBox", -1),
        Tcl_NewStringObj("-title", -1),
        Tcl_NewStringObj(TOOLBOX_PRODUCT_NAME.data(),
                         static_cast<int>(TOOLBOX_PRODUCT_NAME.size())),
        Tcl_NewStringObj("-message", -1),
        Tcl_NewStringObj(text.data(), static_cast<int>(text.size())),
    };
    for (Tcl_Obj *obj : objv) {
        Tcl_IncrRefCount(obj);
    }
    Tcl_EvalObjv(interp, static_cast<int>(std::size(objv)), objv, TCL_EVAL_GLOBAL);
    for (Tcl_Obj *obj : objv) {
        Tcl_DecrRefCount(obj);
    }
}

/*
 * StartupFailure_ReportHost --
 *	The fatal report of the host-call module while the toolbox starts.
 * Results:
 *	None.
 * Side effects:
 *	Those of StartupFailure_Show.
 */
void StartupFailure_ReportHost(void *clientData, std::string_view message)
{
    StartupFailure_Show(static_cast<Tcl_Interp *>(clientData), message);
}
