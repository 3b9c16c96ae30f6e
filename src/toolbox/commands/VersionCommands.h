/*
 * VersionCommands.h --
 *
 *	about: the build part of the version text.
 */

#ifndef ORLITH_TOOLBOX_VERSIONCOMMANDS_H
#define ORLITH_TOOLBOX_VERSIONCOMMANDS_H

#include <tcl.h>

int AboutCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
