/*
 * main.cpp --
 *
 *	Entry of orlith, the toolbox's jobs from a terminal.
 */

#include "cli/CliMain.h"

/*
 * main --
 *	Runs orlith.
 * Results:
 *	Does not return in practice (Cli_Main).
 */
int main(int argc, char **argv)
{
    return Cli_Main(argc, argv);
}
