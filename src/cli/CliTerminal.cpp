/*
 * CliTerminal.cpp --
 *
 *	Cli_IsTerminal, Cli_CatchCancel and Cli_AwaitWorkers (CliTerminal.h).
 */

#include "cli/CliTerminal.h"

#include <chrono>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "toolbox/disk/WiperWorker.h"
#include "toolbox/startup/TerminationSignals.h"

namespace {

/* The interpreter and script of Cli_CatchCancel; one interpreter. */
Tcl_Interp *cancelInterp = nullptr;
std::string cancelScript;

/*
 * RunCancelScript --
 *	The divert of the termination signals: runs the script with the
 *	signal's number, keeping the interrupted interpreter's state. Run at
 *	Tcl's safe point, never inside the signal handler.
 * Results:
 *	True: the signal is taken.
 */
bool RunCancelScript(int signal)
{
    Tcl_InterpState state = Tcl_SaveInterpState(cancelInterp, TCL_OK);
    std::string script = cancelScript + " " + std::to_string(signal);
    if (Tcl_EvalEx(cancelInterp, script.c_str(), -1, TCL_EVAL_GLOBAL) != TCL_OK) {
        Tcl_BackgroundError(cancelInterp);
    }
    Tcl_RestoreInterpState(cancelInterp, state);
    return true;
}

int WrongArgs(Tcl_Interp *interp, const char *usage)
{
    Tcl_AppendResult(interp, "wrong # args: should be \"", usage, "\"", nullptr);
    return TCL_ERROR;
}

} // namespace

/*
 * CliIsTerminalCmd --
 *	Cli_IsTerminal STREAM.
 * Results:
 *	1 when the stream's descriptor is a terminal, else 0.
 */
int CliIsTerminalCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        return WrongArgs(interp, "Cli_IsTerminal stdin|stdout|stderr");
    }
    const char *names[] = {"stdin", "stdout", "stderr"};
    for (int fd = 0; fd < 3; fd++) {
        if (std::strcmp(argv[1], names[fd]) == 0) {
            Tcl_SetObjResult(interp, Tcl_NewBooleanObj(isatty(fd)));
            return TCL_OK;
        }
    }
    Tcl_AppendResult(interp, "no such stream \"", argv[1], "\"", nullptr);
    return TCL_ERROR;
}

/*
 * CliColumnsCmd --
 *	Cli_Columns: the width of the terminal on standard output.
 * Results:
 *	Its columns, or 80 when it tells none.
 */
int CliColumnsCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    winsize size = {};
    int columns =
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(columns));
    return TCL_OK;
}

/*
 * CliCatchCancelCmd --
 *	Cli_CatchCancel SCRIPT.
 * Results:
 *	Empty.
 * Side effects:
 *	Sets or clears the divert of the termination signals.
 */
int CliCatchCancelCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        return WrongArgs(interp, "Cli_CatchCancel script");
    }
    cancelInterp = interp;
    cancelScript = argv[1];
    TerminationSignals_Divert(cancelScript.empty() ? nullptr : RunCancelScript);
    return TCL_OK;
}

/*
 * CliAwaitWorkersCmd --
 *	Cli_AwaitWorkers MS.
 * Results:
 *	The number of workers still running at the end of the wait.
 */
int CliAwaitWorkersCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    int ms = 0;
    if (argc != 2) {
        return WrongArgs(interp, "Cli_AwaitWorkers ms");
    }
    if (Tcl_GetInt(interp, argv[1], &ms) != TCL_OK) {
        return TCL_ERROR;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    size_t running = Wiper_ReapWorkers();
    while (running > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        running = Wiper_ReapWorkers();
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(static_cast<Tcl_WideInt>(running)));
    return TCL_OK;
}
