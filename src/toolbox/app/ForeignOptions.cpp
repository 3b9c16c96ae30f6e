/*
 * ForeignOptions.cpp --
 *
 *	The user's X resources, reduced to colours and fonts
 *	(ForeignOptions.h).
 *
 *	Tk reads the resources once, when the main window takes its options
 *	in Tk_Init: the RESOURCE_MANAGER property of screen 0's root window
 *	as type STRING, and only when that is missing the file ~/.Xdefaults.
 *	Tk does that before any code of ours could look at the result, and
 *	the main window's class, -use, -visual and -colormap already come from
 *	there (a "*use: WINDOW" line would put the toolbox inside another
 *	client's window). The toolbox is therefore linked with
 *	--wrap=XGetWindowProperty: every call to XGetWindowProperty made by
 *	the code linked into the program (Tk's included, Xlib's own calls
 *	inside the shared library excepted) reaches __wrap_XGetWindowProperty,
 *	which answers that one request with an empty STRING, so that Tk
 *	neither takes anything from the property nor goes on to the file.
 *	ForeignOptions_Load then reads the same source itself and adds what
 *	passes.
 */

#include "toolbox/app/ForeignOptions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <tk.h>

extern "C" {
int __real_XGetWindowProperty(Display *display, Window window, Atom property, long offset,
                              long length, Bool remove, Atom wantedType, Atom *actualType,
                              int *actualFormat, unsigned long *count, unsigned long *after,
                              unsigned char **data);
int __wrap_XGetWindowProperty(Display *display, Window window, Atom property, long offset,
                              long length, Bool remove, Atom wantedType, Atom *actualType,
                              int *actualFormat, unsigned long *count, unsigned long *after,
                              unsigned char **data);
}

namespace {

/* The option names and classes that the user's resources may set: the
 * colours of every Tk widget, and the font. Tk matches the last word of a
 * resource line against an option's name or its class, so both are
 * listed. Every other entry is dropped. */
constexpr std::array<std::string_view, 25> ALLOWED_OPTIONS = {
    "activeBackground",
    "activeForeground",
    "background",
    "buttonBackground",
    "disabledBackground",
    "disabledForeground",
    "foreground",
    "highlightBackground",
    "highlightColor",
    "inactiveSelectBackground",
    "insertBackground",
    "readonlyBackground",
    "selectBackground",
    "selectColor",
    "selectForeground",
    "troughColor",
    "font",
    "Background",
    "DisabledBackground",
    "DisabledForeground",
    "Foreground",
    "HighlightBackground",
    "HighlightColor",
    "ReadonlyBackground",
    "Font",
};

/* Tk reads at most this many 32-bit units of RESOURCE_MANAGER; so do we. */
constexpr long RESOURCE_PROPERTY_UNITS = 100000;

/* The largest ~/.Xdefaults read; a bigger one is not a resource file. */
constexpr off_t MAX_DEFAULTS_FILE = 1 << 20;

/* Bounds on what is taken: a value longer than any colour or font name,
 * and lines beyond a number no user writes, are dropped; each taken line
 * costs Tk a colour or font look-up. */
constexpr size_t MAX_VALUE_LENGTH = 256;
constexpr int MAX_TAKEN_LINES = 1000;

/*
 * IsAllowed --
 *	Whether the last word of a resource line, an option's database name
 *	or class, is one of the colours or the font (exact, case included).
 */
bool IsAllowed(std::string_view option)
{
    return std::find(ALLOWED_OPTIONS.begin(), ALLOWED_OPTIONS.end(), option) !=
           ALLOWED_OPTIONS.end();
}

/*
 * IsFontOption --
 *	Whether an allowed option word names the font (every other allowed
 *	word names a colour).
 */
bool IsFontOption(std::string_view option)
{
    return option == "font" || option == "Font";
}

/*
 * ReadDefaultsFile --
 *	The bytes of $HOME/.Xdefaults, which Tk reads when the display has no
 *	resources. Only a regular file of bounded size is read, without
 *	following a symbolic link and without waiting (a FIFO there would
 *	stop the start for good).
 * Results:
 *	The file's bytes, or empty.
 */
std::string ReadDefaultsFile()
{
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        return {};
    }
    std::string path = std::string(home) + "/.Xdefaults";
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= MAX_DEFAULTS_FILE) {
        text.resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    return text;
}

/*
 * ReadResources --
 *	The user's resources as Tk would read them: the RESOURCE_MANAGER
 *	property of screen 0's root window, else ~/.Xdefaults.
 * Results:
 *	The resource text, possibly empty.
 */
std::string ReadResources(Display *display)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    int read = __real_XGetWindowProperty(display, RootWindow(display, 0), XA_RESOURCE_MANAGER, 0,
                                         RESOURCE_PROPERTY_UNITS, False, XA_STRING, &type, &format,
                                         &count, &after, &data);
    bool found = read == Success && type == XA_STRING && format == 8;
    std::string text;
    if (found && data != nullptr) {
        text.assign(reinterpret_cast<const char *>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found ? text : ReadDefaultsFile();
}

/* What the enumeration of the user's resources works with. */
struct Loader {
    Tcl_Interp *interp;
    Tk_Window mainWindow;
    int taken;
};

/*
 * IsValidValue --
 *	Whether Tk takes the value for the option: a colour it can allocate,
 *	or a font it can open. A value Tk refuses would make the creation of
 *	every widget it applies to fail.
 * Side effects:
 *	Allocates and frees the colour or font.
 */
bool IsValidValue(const Loader &loader, std::string_view option, const std::string &value)
{
    if (IsFontOption(option)) {
        Tk_Font font = Tk_GetFont(loader.interp, loader.mainWindow, value.c_str());
        if (font == nullptr) {
            return false;
        }
        Tk_FreeFont(font);
        return true;
    }
    XColor *color = Tk_GetColor(loader.interp, loader.mainWindow, Tk_GetUid(value.c_str()));
    if (color == nullptr) {
        return false;
    }
    Tk_FreeColor(color);
    return true;
}

/*
 * TakeEntry --
 *	XrmEnumerateDatabase's callback for every resource line: adds the
 *	line to Tk's option database when its option is allowed and its value
 *	valid, as Tk would have done, at Tk's user priority.
 * Results:
 *	False (go on), or True once enough lines were taken.
 * Side effects:
 *	Adds to the option database of the main window.
 */
Bool TakeEntry(XrmDatabase *, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation *,
               XrmValue *value, XPointer closure)
{
    Loader &loader = *reinterpret_cast<Loader *>(closure);
    std::string pattern;
    std::string_view option;
    for (int i = 0; quarks[i] != NULLQUARK; i++) {
        pattern += bindings[i] == XrmBindLoosely ? "*" : (i == 0 ? "" : ".");
        option = XrmQuarkToString(quarks[i]);
        pattern += option;
    }
    if (!IsAllowed(option) || value->addr == nullptr) {
        return False;
    }
    std::string text(value->addr, strnlen(value->addr, value->size));
    if (text.empty() || text.size() > MAX_VALUE_LENGTH || !IsValidValue(loader, option, text)) {
        Tcl_ResetResult(loader.interp);
        return False;
    }
    Tk_AddOption(loader.mainWindow, pattern.c_str(), text.c_str(), TK_USER_DEFAULT_PRIO);
    return ++loader.taken >= MAX_TAKEN_LINES ? True : False;
}

/* The main window took its options before the resources were added: its
 * colours are given again from the option database. A lambda for apply,
 * with the allowed words as its argument. */
constexpr const char RECOLOUR_MAIN_WINDOW[] = R"tcl({allowed} {
    foreach spec [. configure] {
        lassign $spec option name class
        if {[llength $spec] == 5 && ($name in $allowed || $class in $allowed)} {
            set value [option get . $name $class]
            if {$value ne ""} {
                . configure $option $value
            }
        }
    }
})tcl";

} // namespace

/*
 * __wrap_XGetWindowProperty --
 *	Stands in for XGetWindowProperty in the program (see the top of this
 *	file): the read of RESOURCE_MANAGER from screen 0's root window finds
 *	an empty text; every other request is passed on.
 * Results:
 *	Those of XGetWindowProperty.
 * Side effects:
 *	Those of XGetWindowProperty for the other requests.
 */
int __wrap_XGetWindowProperty(Display *display, Window window, Atom property, long offset,
                              long length, Bool remove, Atom wantedType, Atom *actualType,
                              int *actualFormat, unsigned long *count, unsigned long *after,
                              unsigned char **data)
{
    if (property != XA_RESOURCE_MANAGER || window != RootWindow(display, 0)) {
        return __real_XGetWindowProperty(display, window, property, offset, length, remove,
                                         wantedType, actualType, actualFormat, count, after, data);
    }
    /* Xlib hands out property data that the caller frees with XFree,
     * which is free(). */
    *data = static_cast<unsigned char *>(std::calloc(1, 1));
    *actualType = XA_STRING;
    *actualFormat = 8;
    *count = 0;
    *after = 0;
    return *data == nullptr ? BadAlloc : Success;
}

/*
 * ForeignOptions_Load --
 *	Reads the user's resources as Tk would and adds the allowed lines
 *	with valid values to the option database, then gives the main
 *	window its colours from there. Must run after Tk_Init and before the
 *	first widget is made.
 * Results:
 *	TCL_OK, or TCL_ERROR with the message in the interpreter.
 * Side effects:
 *	Adds to the option database; configures the main window.
 */
int ForeignOptions_Load(Tcl_Interp *interp)
{
    Tk_Window mainWindow = Tk_MainWindow(interp);
    if (mainWindow == nullptr) {
        return TCL_ERROR;
    }
    std::string text = ReadResources(Tk_Display(mainWindow));
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(text.c_str());
    if (database != nullptr) {
        Loader loader = {interp, mainWindow, 0};
        XrmQuark none = NULLQUARK;
        XrmEnumerateDatabase(database, &none, &none, XrmEnumAllLevels, TakeEntry,
                             reinterpret_cast<XPointer>(&loader));
        XrmDestroyDatabase(database);
    }
    Tcl_Obj *allowed = Tcl_NewListObj(0, nullptr);
    for (std::string_view option : ALLOWED_OPTIONS) {
        Tcl_ListObjAppendElement(nullptr, allowed,
                                 Tcl_NewStringObj(option.data(), static_cast<int>(option.size())));
    }
    Tcl_Obj *command[] = {Tcl_NewStringObj("apply", -1), Tcl_NewStringObj(RECOLOUR_MAIN_WINDOW, -1),
                          allowed};
    Tcl_Obj *script = Tcl_NewListObj(3, command);
    Tcl_IncrRefCount(script);
    int code = Tcl_EvalObjEx(interp, script, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(script);
    return code;
}

/*
 * ForeignOptions_FixCursorTheme --
 *	Run as root, gives libXcursor a fixed theme and a search path of the
 *	system's folders only, before the display is opened: its theme comes
 *	otherwise from the resource "Xcursor.theme" (any client's, or
 *	~/.Xdefaults, or the file XENVIRONMENT names) or the environment, and
 *	a theme name with "../", or a path under the user's home, makes root
 *	open cursor files anywhere. Another user's choice of theme is
 *	outside input there; an ordinary user keeps his own.
 * Results:
 *	None.
 * Side effects:
 *	Sets XCURSOR_THEME and XCURSOR_PATH in the environment.
 */
void ForeignOptions_FixCursorTheme()
{
    if (geteuid() != 0) {
        return;
    }
#if defined(__FreeBSD__)
    constexpr const char CURSOR_PATH[] = "/usr/local/share/icons:/usr/local/share/pixmaps";
#else
    constexpr const char CURSOR_PATH[] = "/usr/share/icons:/usr/share/pixmaps";
#endif
    setenv("XCURSOR_THEME", "default", 1);
    setenv("XCURSOR_PATH", CURSOR_PATH, 1);
}
