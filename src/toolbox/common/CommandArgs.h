/*
 * CommandArgs.h --
 *
 *	Small helpers shared by the host-integration commands.
 */

#ifndef ORLITH_TOOLBOX_COMMANDARGS_H
#define ORLITH_TOOLBOX_COMMANDARGS_H

#include <cstdint>
#include <cstdlib>
#include <tcl.h>

/* A number word read with automatic base (decimal, "0x" hexadecimal,
 * leading "0" octal); reading stops at the first character that does not
 * fit, and a word that does not begin with a number reads as 0. */
inline long AutoBaseNumber(const char *word)
{
    return std::strtol(word, nullptr, 0);
}

/* The older host-integration commands fail with an empty message. */
inline int FailQuietly(Tcl_Interp *interp)
{
    Tcl_ResetResult(interp);
    return TCL_ERROR;
}

/* Four bytes of a host-call register, lowest byte first. */
inline void StoreLittleEndian(uint32_t value, unsigned char *out)
{
    for (int i = 0; i < 4; i++) {
        out[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

#endif
