/*
 * CliMain.h --
 *
 *	The start of orlith: the words that need no host (help, --help,
 *	COMMAND --help, --version) and the usage errors are answered first
 *	(CliWords.h); every other word runs in a Tcl interpreter without Tk,
 *	after the start-up guards, by the main script cli/orlith.tcl.
 */

#ifndef ORLITH_CLI_CLIMAIN_H
#define ORLITH_CLI_CLIMAIN_H

/* Runs orlith; does not return in practice. */
int Cli_Main(int argc, char **argv);

#endif
