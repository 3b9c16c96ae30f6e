/*
 * FormatEngine.h --
 *
 *	The printf-style formatter of the embedding layer. Besides the usual
 *	conversions it knows "%q" (escape for a double-quoted Tcl word), "%z"
 *	(a string freed with Tcl_Free after use), "%r" (ordinals), "%b"
 *	(binary), the "=" flag (centring) and "%'" (a repeated format
 *	character). Output goes through a sink, so one engine serves every
 *	front end (Formatted.h).
 *
 *	Arguments are read through a FormatArgSource: the C contract reads
 *	them from a va_list; the type-checked C++ front ends and the fuzz
 *	harness hand in an array, which can never be read past its end.
 */

#ifndef ORLITH_EMBED_FORMATENGINE_H
#define ORLITH_EMBED_FORMATENGINE_H

#include <cstdarg>
#include <cstdint>
#include <span>

/* Output procedure: called once per run of literal text, per piece of
 * padding and per converted field. */
using FormatSink = void (*)(void *sinkArg, const char *text, int count);

/* One argument of a formatted call, tagged with the kind the engine reads.
 * Build one with the From... functions. */
struct FormatArg {
    enum class Kind { Int, Double, String, OwnedString, IntPointer };
    Kind kind;
    union {
        int32_t i;
        double d;
        const char *s;
        char *owned; /* "%z": freed by the engine with Tcl_Free */
        int *count;  /* "%n" */
    };

    static constexpr FormatArg FromInt(int32_t value)
    {
        FormatArg arg{Kind::Int, {}};
        arg.i = value;
        return arg;
    }
    static constexpr FormatArg FromDouble(double value)
    {
        FormatArg arg{Kind::Double, {}};
        arg.d = value;
        return arg;
    }
    static constexpr FormatArg FromString(const char *value)
    {
        FormatArg arg{Kind::String, {}};
        arg.s = value;
        return arg;
    }
    static constexpr FormatArg FromOwnedString(char *value)
    {
        FormatArg arg{Kind::OwnedString, {}};
        arg.owned = value;
        return arg;
    }
    static constexpr FormatArg FromIntPointer(int *value)
    {
        FormatArg arg{Kind::IntPointer, {}};
        arg.count = value;
        return arg;
    }
};

/* Where the engine takes its arguments from, in the order of the format. */
class FormatArgSource {
public:
    virtual ~FormatArgSource() = default;
    virtual int32_t NextInt() = 0;
    virtual double NextDouble() = 0;
    virtual const char *NextString() = 0; /* "%s", "%q" */
    virtual char *NextOwnedString() = 0;  /* "%z" */
    virtual int *NextIntPointer() = 0;    /* "%n"; may answer nullptr */
};

/* Reads from a span of tagged arguments. A missing argument, or one of the
 * wrong kind, reads as 0, 0.0 or a null reference. */
class FormatArgArray final : public FormatArgSource {
public:
    explicit FormatArgArray(std::span<const FormatArg> args) : args_(args) {}
    int32_t NextInt() override;
    double NextDouble() override;
    const char *NextString() override;
    char *NextOwnedString() override;
    int *NextIntPointer() override;

private:
    const FormatArg *Take(FormatArg::Kind kind);
    std::span<const FormatArg> args_;
    size_t next_ = 0;
};

/* Formats "format" with its arguments, from a va_list or a source, into
 * the sink. */
int FormatEngine(FormatSink sink, void *sinkArg, const char *format, va_list args);
int FormatEngine(FormatSink sink, void *sinkArg, const char *format, FormatArgSource &args);

#endif
