/*
 * Formatted.h --
 *
 *	Front ends of the formatter (FormatEngine.h): a new string, a script
 *	evaluated at the current or the global level, the interpreter result,
 *	and text appended to a dynamic string or an object.
 *
 *	The front ends are type-checked: the format must be a constant, and
 *	its conversions are matched against the arguments while compiling.
 *	Any mismatch is a compile error (the failing consteval call names the
 *	fault, e.g. FormatErrorArgumentKind). The rules:
 *	    d i u o x X b p r c, "*"  an integer of at most 32 bits: bool, the
 *	                              char types, short, int, unsigned (and
 *	                              int32_t, uint32_t) or an enum of these.
 *	                              long, long long, size_t and pointers are
 *	                              refused even where they are 32 bits wide,
 *	                              so nothing is truncated silently: cast
 *	                              such a value to int or unsigned yourself.
 *	    f e E g G                 float or double.
 *	    s q                       const char *, char *, a char array,
 *	                              nullptr or const std::string & (its
 *	                              c_str() is used). std::string_view is
 *	                              refused: it need not end in a zero byte.
 *	    z                         char * from Tcl_Alloc, freed after use.
 *	    n                         int *.
 *	    %% %' and unknown ones    no argument.
 *	The number of arguments must match, and a format may not end in a
 *	lone "%". For a format known only at run time use the ...Args entries
 *	with a FormatArgArray, or FormatAllocV from a C-style variadic caller.
 */

#ifndef ORLITH_EMBED_FORMATTED_H
#define ORLITH_EMBED_FORMATTED_H

#include "embed/FormatEngine.h"

#include <tcl.h>

#include <array>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

/* When set, EvalFormatted and GlobalEvalFormatted print each script, then
 * its result code and result, on standard output. Linked to the Tcl
 * variable Et_EvalTrace. */
extern int etEvalTrace;

/* --- run-time entries ---------------------------------------------------- */

/* Formats into a new string from Tcl_Alloc. */
char *FormatAllocArgs(const char *format, FormatArgSource &args);
char *FormatAllocV(const char *format, va_list args);

/* Formats a script and evaluates it at the current or the global level. */
int EvalFormattedArgs(Tcl_Interp *interp, const char *format, FormatArgSource &args);
int GlobalEvalFormattedArgs(Tcl_Interp *interp, const char *format, FormatArgSource &args);

/* Makes the formatted text the interpreter's result. */
void SetResultFormattedArgs(Tcl_Interp *interp, const char *format, FormatArgSource &args);

/* Appends the formatted text to a dynamic string. */
char *AppendFormattedArgs(Tcl_DString *dsPtr, const char *format, FormatArgSource &args);

/* Appends the formatted text to an unshared object. */
int AppendObjFormattedArgs(Tcl_Obj *objPtr, const char *format, FormatArgSource &args);

/* --- compile-time checking ----------------------------------------------- */

/* Not constexpr: a checked format that reaches one of these does not
 * compile, and the compiler names the function in its message. */
inline void FormatErrorTooFewArguments() {}
inline void FormatErrorTooManyArguments() {}
inline void FormatErrorArgumentKind() {}
inline void FormatErrorLonePercent() {}

/* The outcome of checking a format against its arguments. */
struct FormatCheck {
    /* Not "Status": Xlib defines that name as a macro. */
    enum Outcome { Ok, TooFewArguments, TooManyArguments, ArgumentKind, LonePercent };
    Outcome status;
    size_t argument; /* the argument at fault; for LonePercent, the number read */
};

/*
 * FormatKindBit --
 *	Gives the bit of a kind in the masks of FormatKindsOf.
 * Results:
 *	The bit.
 */
constexpr unsigned FormatKindBit(FormatArg::Kind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

/*
 * FormatIsSmallInteger --
 *	Tells the types an integer conversion accepts.
 * Results:
 *	true for the integer types that an integer conversion accepts.
 */
template <class T> constexpr bool FormatIsSmallInteger()
{
    if constexpr (std::is_enum_v<T>) {
        return FormatIsSmallInteger<std::underlying_type_t<T>>();
    } else {
        return std::is_integral_v<T> && sizeof(T) <= 4 && !std::is_same_v<T, long> &&
               !std::is_same_v<T, unsigned long>;
    }
}

/*
 * FormatIsCString --
 *	Tells the types a string conversion accepts.
 * Results:
 *	true for the types that "%s" and "%q" accept.
 */
template <class T> constexpr bool FormatIsCString()
{
    if constexpr (std::is_array_v<T>) {
        return std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;
    } else {
        return std::is_same_v<T, const char *> || std::is_same_v<T, char *> ||
               std::is_same_v<T, std::string> || std::is_same_v<T, std::nullptr_t>;
    }
}

/*
 * FormatKindsOf --
 *	Lists what an argument type may be read as.
 * Results:
 *	The kinds of FormatArg (as FormatKindBit bits) that an argument of
 *	type T may stand for.
 */
template <class T> constexpr unsigned FormatKindsOf()
{
    using U = std::remove_cv_t<T>;
    unsigned kinds = 0;
    if (FormatIsSmallInteger<U>()) {
        kinds |= FormatKindBit(FormatArg::Kind::Int);
    }
    if (std::is_same_v<U, float> || std::is_same_v<U, double>) {
        kinds |= FormatKindBit(FormatArg::Kind::Double);
    }
    if (FormatIsCString<U>()) {
        kinds |= FormatKindBit(FormatArg::Kind::String);
    }
    if (std::is_same_v<U, char *>) {
        kinds |= FormatKindBit(FormatArg::Kind::OwnedString);
    }
    if (std::is_same_v<U, int *>) {
        kinds |= FormatKindBit(FormatArg::Kind::IntPointer);
    }
    return kinds;
}

/*
 * FormatIsFlag --
 *	Tells the flag characters of a directive.
 * Results:
 *	true for the flag characters of a directive.
 */
constexpr bool FormatIsFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '=';
}

/*
 * FormatConversionKind --
 *	Tells what a conversion character reads.
 * Results:
 *	true when conversion character c reads an argument; *kind is then the
 *	kind it reads.
 */
constexpr bool FormatConversionKind(char c, FormatArg::Kind *kind)
{
    using Kind = FormatArg::Kind;
    switch (c) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'b':
    case 'p':
    case 'r':
    case 'c': *kind = Kind::Int; return true;
    case 'f':
    case 'e':
    case 'E':
    case 'g':
    case 'G': *kind = Kind::Double; return true;
    case 's':
    case 'q': *kind = Kind::String; return true;
    case 'z': *kind = Kind::OwnedString; return true;
    case 'n': *kind = Kind::IntPointer; return true;
    default: return false;
    }
}

/* Matches the arguments of one format, in the order FormatEngine reads
 * them, against what the caller passes: accepts[i] holds the
 * FormatKindsOf bits of argument i. */
class FormatArgMatcher {
public:
    constexpr FormatArgMatcher(const unsigned *accepts, FormatArg::Kind *kinds, size_t count)
        : accepts_(accepts), kinds_(kinds), count_(count)
    {
    }

    /* Takes the next argument as "kind"; false once a fault was found. */
    constexpr bool Take(FormatArg::Kind kind)
    {
        if (next_ >= count_) {
            return Fail(FormatCheck::TooFewArguments);
        }
        if ((accepts_[next_] & FormatKindBit(kind)) == 0) {
            return Fail(FormatCheck::ArgumentKind);
        }
        kinds_[next_++] = kind;
        return true;
    }

    /* Reads a width or precision: "*" takes an argument, digits do not. */
    constexpr bool TakeNumber(const char **pp)
    {
        if (**pp == '*') {
            ++*pp;
            return Take(FormatArg::Kind::Int);
        }
        while (**pp >= '0' && **pp <= '9') {
            ++*pp;
        }
        return true;
    }

    constexpr bool Fail(FormatCheck::Outcome status)
    {
        result_ = FormatCheck{status, next_};
        return false;
    }

    constexpr FormatCheck Finish()
    {
        if (result_.status == FormatCheck::Ok && next_ != count_) {
            Fail(FormatCheck::TooManyArguments);
        }
        return result_;
    }

private:
    const unsigned *accepts_;
    FormatArg::Kind *kinds_;
    size_t count_;
    size_t next_ = 0;
    FormatCheck result_{FormatCheck::Ok, 0};
};

/*
 * FormatCheckKinds --
 *	Walks a format as FormatEngine does and matches each argument it
 *	reads against what the caller passes (see FormatArgMatcher).
 * Results:
 *	The outcome; "argument" is the argument at fault, or the number of
 *	arguments read when the format ends in a lone "%".
 * Side effects:
 *	Stores the kind read for each argument in kinds[0 .. count - 1].
 */
constexpr FormatCheck FormatCheckKinds(const char *p, const unsigned *accepts,
                                       FormatArg::Kind *kinds, size_t count)
{
    FormatArgMatcher matcher(accepts, kinds, count);
    while (*p != '\0') {
        if (*p++ != '%') {
            continue;
        }
        if (*p == '\0') {
            matcher.Fail(FormatCheck::LonePercent);
            break;
        }
        while (FormatIsFlag(*p)) {
            p++;
        }
        if (!matcher.TakeNumber(&p)) {
            break;
        }
        if (*p == '.') {
            p++;
            if (!matcher.TakeNumber(&p)) {
                break;
            }
        }
        if (*p == 'l') {
            p++;
        }
        if (*p == '\0') {
            break; /* the engine writes "%" and stops */
        }
        FormatArg::Kind kind{};
        bool reads = FormatConversionKind(*p, &kind);
        if (*p++ == '\'' && *p != '\0') {
            p++; /* the character that "%'" repeats */
        }
        if (reads && !matcher.Take(kind)) {
            break;
        }
    }
    return matcher.Finish();
}

/*
 * FormatCheckArgs --
 *	Checks a format against argument types while compiling.
 * Results:
 *	The outcome of checking a format against arguments of types Args
 *	(usable in static_assert).
 */
template <class... Args> constexpr FormatCheck FormatCheckArgs(const char *format)
{
    constexpr std::array<unsigned, sizeof...(Args)> accepts{FormatKindsOf<Args>()...};
    std::array<FormatArg::Kind, sizeof...(Args)> kinds{};
    return FormatCheckKinds(format, accepts.data(), kinds.data(), kinds.size());
}

/*
 * FormatArgOf --
 *	Packs one argument for the engine.
 * Results:
 *	An argument packed as the kind its conversion reads.
 */
template <class T> FormatArg FormatArgOf(FormatArg::Kind kind, const T &value)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_enum_v<U>) {
        using Underlying = std::underlying_type_t<U>;
        return FormatArg::FromInt(static_cast<int32_t>(static_cast<Underlying>(value)));
    } else if constexpr (std::is_integral_v<U>) {
        return FormatArg::FromInt(static_cast<int32_t>(value));
    } else if constexpr (std::is_floating_point_v<U>) {
        return FormatArg::FromDouble(static_cast<double>(value));
    } else if constexpr (std::is_same_v<U, std::string>) {
        return FormatArg::FromString(value.c_str());
    } else if constexpr (std::is_same_v<U, int *>) {
        return FormatArg::FromIntPointer(value);
    } else if constexpr (std::is_same_v<U, char *>) {
        return kind == FormatArg::Kind::OwnedString ? FormatArg::FromOwnedString(value)
                                                    : FormatArg::FromString(value);
    } else {
        return FormatArg::FromString(value); /* const char *, char arrays, nullptr */
    }
}

/*
 * FormatString --
 *	A constant format, checked against the argument types Args when it is
 *	constructed (at compile time). Deduce Args from the arguments and pass
 *	them through std::type_identity_t, as the front ends below do.
 */
template <class... Args> class FormatString {
public:
    consteval FormatString(const char *format) : format_(format)
    {
        constexpr std::array<unsigned, sizeof...(Args)> accepts{FormatKindsOf<Args>()...};
        FormatCheck check = FormatCheckKinds(format_, accepts.data(), kinds_.data(), kinds_.size());
        switch (check.status) {
        case FormatCheck::Ok: break;
        case FormatCheck::TooFewArguments: FormatErrorTooFewArguments(); break;
        case FormatCheck::TooManyArguments: FormatErrorTooManyArguments(); break;
        case FormatCheck::ArgumentKind: FormatErrorArgumentKind(); break;
        case FormatCheck::LonePercent: FormatErrorLonePercent(); break;
        }
    }

    const char *Text() const { return format_; }

    /* The arguments packed for FormatArgArray. */
    std::array<FormatArg, sizeof...(Args)> Pack(const Args &...args) const
    {
        return PackIndexed(std::index_sequence_for<Args...>{}, args...);
    }

private:
    template <size_t... I>
    std::array<FormatArg, sizeof...(Args)> PackIndexed(std::index_sequence<I...>,
                                                       const Args &...args) const
    {
        return {FormatArgOf(kinds_[I], args)...};
    }

    const char *format_;
    std::array<FormatArg::Kind, sizeof...(Args)> kinds_{};
};

/* --- type-checked front ends ----------------------------------------------- */

/*
 * FormatAlloc --
 *	FormatAllocArgs with the format checked against the arguments while
 *	compiling (see the file's header).
 * Results:
 *	Those of FormatAllocArgs.
 * Side effects:
 *	Those of FormatAllocArgs.
 */
template <class... Args>
char *FormatAlloc(FormatString<std::type_identity_t<Args>...> format, const Args &...args)
{
    const std::array<FormatArg, sizeof...(Args)> packed = format.Pack(args...);
    FormatArgArray source(packed);
    return FormatAllocArgs(format.Text(), source);
}

/*
 * EvalFormatted, GlobalEvalFormatted --
 *	EvalFormattedArgs and GlobalEvalFormattedArgs with the format checked
 *	against the arguments while compiling (see the file's header).
 * Results:
 *	Those of the ...Args entries.
 * Side effects:
 *	Those of the ...Args entries.
 */
template <class... Args>
int EvalFormatted(Tcl_Interp *interp, FormatString<std::type_identity_t<Args>...> format,
                  const Args &...args)
{
    const std::array<FormatArg, sizeof...(Args)> packed = format.Pack(args...);
    FormatArgArray source(packed);
    return EvalFormattedArgs(interp, format.Text(), source);
}

template <class... Args>
int GlobalEvalFormatted(Tcl_Interp *interp, FormatString<std::type_identity_t<Args>...> format,
                        const Args &...args)
{
    const std::array<FormatArg, sizeof...(Args)> packed = format.Pack(args...);
    FormatArgArray source(packed);
    return GlobalEvalFormattedArgs(interp, format.Text(), source);
}

/*
 * SetResultFormatted --
 *	SetResultFormattedArgs with the format checked against the arguments while
 *	compiling (see the file's header).
 * Results:
 *	Those of SetResultFormattedArgs.
 * Side effects:
 *	Those of SetResultFormattedArgs.
 */
template <class... Args>
void SetResultFormatted(Tcl_Interp *interp, FormatString<std::type_identity_t<Args>...> format,
                        const Args &...args)
{
    const std::array<FormatArg, sizeof...(Args)> packed = format.Pack(args...);
    FormatArgArray source(packed);
    SetResultFormattedArgs(interp, format.Text(), source);
}

/*
 * AppendFormatted --
 *	AppendFormattedArgs with the format checked against the arguments while
 *	compiling (see the file's header).
 * Results:
 *	Those of AppendFormattedArgs.
 * Side effects:
 *	Those of AppendFormattedArgs.
 */
template <class... Args>
char *AppendFormatted(Tcl_DString *dsPtr, FormatString<std::type_identity_t<Args>...> format,
                      const Args &...args)
{
    const std::array<FormatArg, sizeof...(Args)> packed = format.Pack(args...);
    FormatArgArray source(packed);
    return AppendFormattedArgs(dsPtr, format.Text(), source);
}

/*
 * AppendObjFormatted --
 *	AppendObjFormattedArgs with the format checked against the arguments while
 *	compiling (see the file's header).
 * Results:
 *	Those of AppendObjFormattedArgs.
 * Side effects:
 *	Those of AppendObjFormattedArgs.
 */
template <class... Args>
int AppendObjFormatted(Tcl_Obj *objPtr, FormatString<std::type_identity_t<Args>...> format,
                       const Args &...args)
{
    const std::array<FormatArg, sizeof...(Args)> packed = format.Pack(args...);
    FormatArgArray source(packed);
    return AppendObjFormattedArgs(objPtr, format.Text(), source);
}

#endif
