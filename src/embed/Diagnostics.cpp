/*
 * Diagnostics.cpp --
 *
 *	Warning and Panic.
 */

#include "embed/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/* Formats the whole line first, so that it reaches standard error in one
 * write and cannot interleave with another writer's output. */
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

void Warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLog("Warning: ", format, args);
    va_end(args);
}

void Panic(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    WriteLog("Panic: ", format, args);
    va_end(args);
    std::exit(255);
}
