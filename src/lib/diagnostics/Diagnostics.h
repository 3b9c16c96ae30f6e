/*
 * Diagnostics.h --
 *
 *	The warning and panic logs of the native code. Both format with the
 *	system library's printf (not FormatEngine), so the compiler checks
 *	their arguments; neither adds a newline.
 */

#ifndef ORLITH_LIB_DIAGNOSTICS_H
#define ORLITH_LIB_DIAGNOSTICS_H

/* Writes "Warning: " and the text to standard error, then flushes it. */
void Warning(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Writes "Panic: " and the text to standard error and ends the process
 * with status 255. */
[[noreturn]] void Panic(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Assertion and not-tested checks of the native code, naming our source
 * file and line. */
#define ET_ASSERT(cond)                                                                            \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            Panic("ASSERT FAILED %s:%d\n", __FILE__, __LINE__);                                    \
        }                                                                                          \
    } while (0)
#define ET_NOT_TESTED() Warning("NOT TESTED (warning) %s:%d\n", __FILE__, __LINE__)

#endif
