/*
 * Diagnostics.cpp --
 *
 *	Warning and Panic (Diagnostics.h).
 */

#include "lib/diagnostics/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/*
 * WriteLog --
 *	Writes prefix and the formatted text to standard error. The whole
 *	line is formatted first, so that it reaches standard error in one
 *	write and cannot interleave with another writer's output.
 * Results:
 *	None.
 * Side effects:
 *	Writes to standard error and flushes it.
 */
void WriteLog(const char *prefix, const char *format, va_list args)
{
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string line(prefix);
    if (n > 0) {
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
        line += text;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

/*
 * Warning --
 *	Logs a warning: "Warning: " and the printf-formatted text, without a
 *	newline of its own.
 * Results:
 *	None.
 * Side effects:
 *	Writes to standard error and flushes it.
 */
void Warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLog("Warning: ", format, args);
    va_end(args);
}

/*
 * Panic --
 *	Logs "Panic: " and the printf-formatted text, without a newline of its
 *	own, and ends the process.
 * Results:
 *	Never returns.
 * Side effects:
 *	Writes to standard error; exits with status 255 (exit handlers run).
 */
void Panic(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLog("Panic: ", format, args);
    va_end(args);
    std::exit(255);
}
