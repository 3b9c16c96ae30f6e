/*
 * ConsoleScript.h --
 *
 *	The script of the builtin file "builtin:/console.tcl": a small window
 *	for typing Tcl commands into the running toolbox. Nothing sources it
 *	by itself; a developer can, with `source builtin:/console.tcl`.
 */

#ifndef ORLITH_EMBED_CONSOLESCRIPT_H
#define ORLITH_EMBED_CONSOLESCRIPT_H

#include <string_view>

extern const std::string_view consoleScript; /* followed by a zero byte */

#endif
