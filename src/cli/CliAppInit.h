/*
 * CliAppInit.h --
 *
 *	orlith's own initialisation, run by the embedding layer after Tcl.
 */

#ifndef ORLITH_CLI_CLIAPPINIT_H
#define ORLITH_CLI_CLIAPPINIT_H

#include <tcl.h>

/* Registers orlith's commands, checks the host and catches the
 * termination signals. */
int CliAppInit(Tcl_Interp *interp);

#endif
