/*
 * VersionCommands.h --
 *
 *	about (the build part of the version text) and cphost (a file
 *	fetched from the host, host call 21).
 */

#ifndef ORLITH_TOOLBOX_VERSIONCOMMANDS_H
#define ORLITH_TOOLBOX_VERSIONCOMMANDS_H

#include <string_view>
#include <tcl.h>

/* The toolbox's version text, fixed at build time. */
inline constexpr std::string_view TOOLBOX_VERSION_TEXT = "3.1.0 $Name: build-1769 $";

int AboutCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);
int CphostCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
