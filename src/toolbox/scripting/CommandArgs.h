/*
 * CommandArgs.h --
 *
 *	Small helpers shared by the native commands: those of the older
 *	host-integration commands, and the constant argument errors of the
 *	message, partition and wiper commands.
 */

#ifndef ORLITH_TOOLBOX_COMMANDARGS_H
#define ORLITH_TOOLBOX_COMMANDARGS_H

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

/* The argument errors of the message, partition and wiper commands. */
inline constexpr const char *ARGS_WRONG_COUNT = "Invalid number of arguments";
inline constexpr const char *ARGS_BAD_FIRST = "Invalid 1st argument";

/* Sets a constant message as the result and answers TCL_ERROR. */
inline int FailWith(Tcl_Interp *interp, const char *message)
{
    Tcl_SetResult(interp, const_cast<char *>(message), TCL_STATIC);
    return TCL_ERROR;
}

/*
 * HandleArgument --
 *	The live object that argv[1] names, for a command that takes argc
 *	words with a handle first; find maps the handle to the object.
 * Results:
 *	The object, or nullptr with ARGS_WRONG_COUNT or ARGS_BAD_FIRST as the
 *	result.
 */
template <typename Find>
auto HandleArgument(Tcl_Interp *interp, int argc, const char *argv[], int wanted, Find find)
    -> decltype(find(argv[1]))
{
    if (argc != wanted) {
        FailWith(interp, ARGS_WRONG_COUNT);
        return nullptr;
    }
    auto object = find(argv[1]);
    if (object == nullptr) {
        FailWith(interp, ARGS_BAD_FIRST);
    }
    return object;
}

#endif
