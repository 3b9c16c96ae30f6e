/*
 * BuiltinFilesystem.h --
 *
 *	Puts the builtin file store in front of Tcl's file access. One
 *	Tcl_Filesystem claims exactly the names of builtin files (byte for
 *	byte, relative or not, whatever the current directory) and answers
 *	stat, access and the opening of channels for them; every other path is
 *	declined and reaches the native file system.
 */

#ifndef ORLITH_EMBED_BUILTINFILESYSTEM_H
#define ORLITH_EMBED_BUILTINFILESYSTEM_H

#include <tcl.h>

/* Registers the builtin file system; answers a Tcl result code. */
int BuiltinFilesystem_Register();

/* Tells Tcl that the set of builtin names grew, so that cached decisions
 * about path objects are made again. */
void BuiltinFilesystem_NamesChanged();

#endif
