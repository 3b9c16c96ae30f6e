/*
 * main.cpp --
 *
 *	Entry of orlith-toolbox.
 */

#include "toolbox/app/ToolboxAppInit.h"
#include "toolbox/app/ToolboxMain.h"

int main(int argc, char **argv)
{
    return Toolbox_Main(argc, argv, ToolboxAppInit);
}
