/*
 * CliTerminal.h --
 *
 *	What orlith's script needs of its terminal and its signals:
 *	    Cli_IsTerminal stdin|stdout|stderr	1 when that stream is a terminal
 *	    Cli_Columns				the width of the terminal on
 *						standard output (80 when unknown)
 *	    Cli_CatchCancel SCRIPT		while SCRIPT is not empty, the first
 *						termination signal runs SCRIPT
 *						with the signal's number appended
 *						instead of ending the program
 *						(the preparation cancels); an
 *						empty SCRIPT gives the signals
 *						back to their usual end
 *	    Cli_AwaitWorkers MS			waits up to MS ms for the workers of
 *						ended preparations to end, so that
 *						their space is back; answers how
 *						many are still running
 */

#ifndef ORLITH_CLI_CLITERMINAL_H
#define ORLITH_CLI_CLITERMINAL_H

#include <tcl.h>

int CliIsTerminalCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int CliColumnsCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int CliCatchCancelCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int CliAwaitWorkersCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
