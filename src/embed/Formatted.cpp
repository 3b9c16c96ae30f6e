/*
 * Formatted.cpp --
 *
 *	The front ends of the formatter. Text that becomes a new string or a
 *	script collects in a growable buffer: it starts in 200 bytes on the
 *	caller's stack and moves to Tcl's heap only when it outgrows them.
 */

#include "embed/Formatted.h"

#include <climits>
#include <cstdio>
#include <cstring>

int etEvalTrace = 0;

namespace {

constexpr int START_SIZE = 200;

/* The sink argument of the front ends that make a string. */
struct GrowBuffer {
    char start[START_SIZE];
    char *text = start;
    int length = 0;
    int capacity = START_SIZE;
    GrowBuffer() { start[0] = '\0'; }
    GrowBuffer(const GrowBuffer &) = delete;
    GrowBuffer &operator=(const GrowBuffer &) = delete;
};

} // namespace

/*
 * GrowBufferSink --
 *	Appends bytes to a growable buffer, moving it to the heap when it is
 *	full; the text stays zero-terminated.
 * Results:
 *	None.
 * Side effects:
 *	May take memory from Tcl_Alloc or Tcl_Realloc.
 */
static void GrowBufferSink(void *sinkArg, const char *text, int count)
{
    GrowBuffer *buffer = static_cast<GrowBuffer *>(sinkArg);
    if (buffer->length + static_cast<long long>(count) + 1 > buffer->capacity) {
        long long wanted = buffer->length + 2LL * count + 1;
        if (wanted > INT_MAX) {
            wanted = buffer->length + static_cast<long long>(count) + 1;
        }
        buffer->capacity = static_cast<int>(wanted);
        if (buffer->text == buffer->start) {
            buffer->text = Tcl_Alloc(static_cast<unsigned>(buffer->capacity));
            std::memcpy(buffer->text, buffer->start, buffer->length);
        } else {
            buffer->text = Tcl_Realloc(buffer->text, static_cast<unsigned>(buffer->capacity));
        }
    }
    std::memcpy(buffer->text + buffer->length, text, count);
    buffer->length += count;
    buffer->text[buffer->length] = '\0';
}

/*
 * TakeText --
 *	Hands the buffer's text over as heap memory of exactly its size.
 * Results:
 *	The text, from Tcl_Alloc or Tcl_Realloc.
 * Side effects:
 *	The buffer no longer owns it.
 */
static char *TakeText(GrowBuffer &buffer)
{
    unsigned size = static_cast<unsigned>(buffer.length) + 1;
    if (buffer.text == buffer.start) {
        char *copy = Tcl_Alloc(size);
        std::memcpy(copy, buffer.start, size);
        return copy;
    }
    char *text = Tcl_Realloc(buffer.text, size);
    buffer.text = buffer.start;
    return text;
}

/*
 * DStringSink, ObjSink --
 *	Append bytes to a Tcl_DString or to a Tcl_Obj.
 * Results:
 *	None.
 * Side effects:
 *	Grow the string or the object.
 */
static void DStringSink(void *sinkArg, const char *text, int count)
{
    Tcl_DStringAppend(static_cast<Tcl_DString *>(sinkArg), text, count);
}

static void ObjSink(void *sinkArg, const char *text, int count)
{
    Tcl_AppendToObj(static_cast<Tcl_Obj *>(sinkArg), text, count);
}

/*
 * FormatAllocArgs, FormatAllocV --
 *	Formats into a new string.
 * Results:
 *	The text, from Tcl_Alloc; the caller frees it with Tcl_Free.
 * Side effects:
 *	Those of FormatEngine.
 */
char *FormatAllocArgs(const char *format, FormatArgSource &args)
{
    GrowBuffer buffer;
    FormatEngine(GrowBufferSink, &buffer, format, args);
    return TakeText(buffer);
}

char *FormatAllocV(const char *format, va_list args)
{
    GrowBuffer buffer;
    FormatEngine(GrowBufferSink, &buffer, format, args);
    return TakeText(buffer);
}

/*
 * EvalTraced --
 *	Evaluates a formatted script, tracing it when etEvalTrace is set.
 * Results:
 *	The Tcl result code.
 * Side effects:
 *	Whatever the script does; frees the script.
 */
static int EvalTraced(Tcl_Interp *interp, char *script, bool global)
{
    if (etEvalTrace) {
        std::printf("%s\n", script);
        std::fflush(stdout);
    }
    int code = global ? Tcl_GlobalEval(interp, script) : Tcl_Eval(interp, script);
    if (etEvalTrace) {
        std::printf("%d %s\n", code, Tcl_GetStringResult(interp));
        std::fflush(stdout);
    }
    Tcl_Free(script);
    return code;
}

/*
 * EvalFormattedArgs, GlobalEvalFormattedArgs --
 *	Formats a script and evaluates it with Tcl_Eval (current level) or
 *	Tcl_GlobalEval. With etEvalTrace set, prints the script, then the
 *	result code and the result, on standard output.
 * Results:
 *	The Tcl result code.
 * Side effects:
 *	Whatever the script does.
 */
int EvalFormattedArgs(Tcl_Interp *interp, const char *format, FormatArgSource &args)
{
    return EvalTraced(interp, FormatAllocArgs(format, args), false);
}

int GlobalEvalFormattedArgs(Tcl_Interp *interp, const char *format, FormatArgSource &args)
{
    return EvalTraced(interp, FormatAllocArgs(format, args), true);
}

/*
 * SetResultFormattedArgs --
 *	Makes the formatted text the interpreter's result.
 * Results:
 *	None.
 * Side effects:
 *	Replaces the result.
 */
void SetResultFormattedArgs(Tcl_Interp *interp, const char *format, FormatArgSource &args)
{
    Tcl_DString text;
    Tcl_DStringInit(&text);
    FormatEngine(DStringSink, &text, format, args);
    Tcl_DStringResult(interp, &text);
}

/*
 * AppendFormattedArgs --
 *	Appends the formatted text to a dynamic string.
 * Results:
 *	The dynamic string's text (Tcl_DStringValue).
 * Side effects:
 *	Grows the dynamic string.
 */
char *AppendFormattedArgs(Tcl_DString *dsPtr, const char *format, FormatArgSource &args)
{
    FormatEngine(DStringSink, dsPtr, format, args);
    return Tcl_DStringValue(dsPtr);
}

/*
 * AppendObjFormattedArgs --
 *	Appends the formatted text to an unshared object (Tcl_AppendToObj).
 * Results:
 *	The number of bytes appended, or -1 when the format ends in a lone
 *	"%" (which is appended all the same).
 * Side effects:
 *	Changes the object.
 */
int AppendObjFormattedArgs(Tcl_Obj *objPtr, const char *format, FormatArgSource &args)
{
    return FormatEngine(ObjSink, objPtr, format, args);
}
