/*
 * ConsoleScript.h --
 *
 *	The script of the builtin file "builtin:/console.tcl": a small window
 *	for typing Tcl commands into the running program. Nothing sources it
 *	by itself; a developer can, with `source builtin:/console.tcl`.
 */

#ifndef ORLITH_EMBED_CONSOLESCRIPT_H
#define ORLITH_EMBED_CONSOLESCRIPT_H

#include <string_view>

/* The script, followed by a zero byte; EmbedInit builds it in. */
extern const std::string_view consoleScript;

#endif
