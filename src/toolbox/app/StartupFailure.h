/*
 * StartupFailure.h --
 *
 *	The dialog of a toolbox that cannot start. Its message always goes to
 *	standard error; a toolbox started from the desktop's menu or autostart
 *	entry has no terminal there, so its user would see nothing. When
 *	standard error is not a terminal and Tk has opened the display, the
 *	message is shown in a dialog as well (Et_MessageBox, scripts
 *	lib/messageBox.tcl) until the user chooses OK. The callers end the
 *	process afterwards with their own status.
 */

#ifndef ORLITH_TOOLBOX_STARTUPFAILURE_H
#define ORLITH_TOOLBOX_STARTUPFAILURE_H

#include <string_view>
#include <tcl.h>

/* Shows message in a dialog and waits for OK, when standard error is no
 * terminal and the main window exists; otherwise does nothing. */
void StartupFailure_Show(Tcl_Interp *interp, std::string_view message);

/* StartupFailure_Show in the form of a HostFatalReport: clientData is the
 * interpreter. */
void StartupFailure_ReportHost(void *clientData, std::string_view message);

#endif
