/*
 * HostCopyCommands.h --
 *
 *	cphost: a file fetched from the host (host call 21).
 */

#ifndef ORLITH_TOOLBOX_HOSTCOPYCOMMANDS_H
#define ORLITH_TOOLBOX_HOSTCOPYCOMMANDS_H

#include <cstddef>
#include <tcl.h>

/* A host that never sends the end mark would otherwise keep the program
 * in cphost for ever. Files of up to 1 MiB come through: more data calls
 * than a file of that size needs (4 bytes a call; pieces whose first byte
 * is zero carry nothing) end the copy with "File too large". The fuzz
 * harness builds with a small bound of its own (ORLITH_HOSTCOPY_MAX_DATA),
 * so that a host copy that never ends costs it a few hundred calls, not a
 * quarter of a million. */
#ifndef ORLITH_HOSTCOPY_MAX_DATA
#define ORLITH_HOSTCOPY_MAX_DATA (1u << 20)
#endif
inline constexpr size_t HOSTCOPY_MAX_DATA = ORLITH_HOSTCOPY_MAX_DATA;
inline constexpr size_t HOSTCOPY_MAX_DATA_CALLS = HOSTCOPY_MAX_DATA / 4;

int CphostCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
