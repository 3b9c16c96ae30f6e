/*
 * CommandLine.h --
 *
 *	The toolbox's own words on the command line, as far as the native
 *	start-up handles them: --help and --version are answered before any
 *	display or host is needed; the usage text is shared with the main
 *	script, which reads --iconify and --minimize and refuses every other
 *	word that Tk left (toolbox.tcl, step 4).
 */

#ifndef ORLITH_TOOLBOX_COMMANDLINE_H
#define ORLITH_TOOLBOX_COMMANDLINE_H

#include <string>
#include <string_view>

/* The two usage lines, with program as the program's name. */
std::string CommandLine_Usage(std::string_view program);

/* Prints the help or the version on standard output when a word asks for
 * it; answers whether it did. */
bool CommandLine_AnswerInformation(int argc, char **argv);

#endif
