/*
 * main.cpp --
 *
 *	Entry of orlith-toolbox.
 */

#include "toolbox/app/ToolboxAppInit.h"
#include "toolbox/app/ToolboxMain.h"

/*
 * main --
 *	Runs the toolbox with its own initialisation procedure.
 * Results:
 *	Does not return in practice (Toolbox_Main).
 */
int main(int argc, char **argv)
{
    return Toolbox_Main(argc, argv, ToolboxAppInit);
}
