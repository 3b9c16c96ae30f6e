/*
 * CliJson.h --
 *
 *	Cli_Json FIELDS ROWS: one JSON document, an array with an object per
 *	row, for the --json output of orlith's words. FIELDS is a list of
 *	{key type} pairs, the objects' fixed keys in order; each row is a
 *	list of values in the same order. Types: string, integer, boolean,
 *	and string-or-null (an empty value is null). Made with nlohmann's
 *	JSON library, so quoting and escapes are its, not ours.
 */

#ifndef ORLITH_CLI_CLIJSON_H
#define ORLITH_CLI_CLIJSON_H

#include <tcl.h>

int CliJsonCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[]);

#endif
