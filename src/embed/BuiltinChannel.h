/*
 * BuiltinChannel.h --
 *
 *	Read-only Tcl channels over builtin files, of the channel type
 *	"builtin". Channels read straight from the store's bytes; nothing is
 *	copied. Names are "etbi_%x_%x" (explained in BuiltinChannel.cpp): a
 *	fixed constant and a process-wide counter that starts at 1.
 */

#ifndef ORLITH_EMBED_BUILTINCHANNEL_H
#define ORLITH_EMBED_BUILTINCHANNEL_H

#include <tcl.h>

#include "embed/BuiltinStore.h"

/* Opens a readable channel at the start of a builtin file. */
Tcl_Channel BuiltinChannel_Open(const BuiltinFile &file);

#endif
