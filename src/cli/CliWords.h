/*
 * CliWords.h --
 *
 *	orlith's words: their synopses and help texts, and what is answered
 *	before the host is asked anything: help, --help, COMMAND --help,
 *	--version, and every word or argument that does not fit a synopsis
 *	(usage, status 2). The words themselves run in the main script.
 */

#ifndef ORLITH_CLI_CLIWORDS_H
#define ORLITH_CLI_CLIWORDS_H

/* Exit statuses of orlith. */
inline constexpr int CLI_DONE = 0;
inline constexpr int CLI_FAILED = 1;
inline constexpr int CLI_USAGE = 2;

/* Answers the command line when it needs no host: the status to end
 * with, or -1 when the main script is to run the word. */
int CliWords_Answer(int argc, char **argv);

#endif
