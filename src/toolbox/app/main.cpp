/*
 * main.cpp --
 *
 *	Entry of orlith-toolbox.
 */

#include "toolbox/app/ForeignOptions.h"
#include "toolbox/app/ToolboxAppInit.h"
#include "toolbox/app/ToolboxMain.h"

/*
 * main --
 *	Runs the toolbox with its own initialisation procedure, its cursor
 *	theme fixed first when it runs as root.
 * Results:
 *	Does not return in practice (Toolbox_Main).
 */
int main(int argc, char **argv)
{
    ForeignOptions_FixCursorTheme();
    return Toolbox_Main(argc, argv, ToolboxAppInit);
}
