/*
 * EmbedTcl.cpp --
 *
 *	The steps of a program's start-up that need Tcl only (EmbedTcl.h):
 *	EmbedMain adds Tk's between them, EmbedTclMain runs them alone.
 */

#include "embed/EmbedTcl.h"

#include "embed/AfterCommand.h"
#include "embed/BuiltinCommands.h"
#include "embed/BuiltinFilesystem.h"
#include "embed/BuiltinStore.h"
#include "embed/ConsoleScript.h"
#include "embed/EventNotifier.h"
#include "embed/Formatted.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/* The builtin names of the library scripts start with these folders; no
 * such folders exist on disk. */
constexpr const char TCL_LIBRARY_DIR[] = ORLITH_TCL_LIBRARY_DIR;
constexpr const char TK_LIBRARY_DIR[] = ORLITH_TK_LIBRARY_DIR;

/* putenv keeps the strings themselves, so they must live for ever. */
char tclLibraryEnv[] = "TCL_LIBRARY=" ORLITH_TCL_LIBRARY_DIR;
char tkLibraryEnv[] = "TK_LIBRARY=" ORLITH_TK_LIBRARY_DIR;

/*
 * Reports a start-up error. bgerror is Tk's dialog; when it cannot be
 * shown (Tk not working) or the user skips the messages, the trace goes to
 * standard error and the program ends. It ends with status 1: the program
 * did not start. The "Et_" prefix marks the names that the embedding layer
 * gives to scripts (Et_Bgerror, Et_EvalTrace, Et_NewBuiltinFile,
 * Et_Console); a program's own scripts never use it for their names.
 */
constexpr const char BGERROR_SCRIPT[] = R"tcl(
proc Et_Bgerror {err} {
    global errorInfo
    set trace ""
    if {[info exists errorInfo]} {
        set trace $errorInfo
    }
    if {![catch {bgerror $err}]} {
        return
    }
    if {$trace ne ""} {
        set err $trace
    }
    # A program may define Et_MessageBox to show the text its own way;
    # where it defines none, the call fails and the text goes to standard
    # error.
    if {[catch {Et_MessageBox -title Error -message $err}]} {
        puts stderr $err
    }
    exit 1
}
)tcl";

/*
 * Every library look-up is kept inside the builtin store: the package path
 * names only the two builtin library folders, and an unknown package is
 * looked for there only, never in Tcl module folders on disk. The builtin
 * Tcl modules (msgcat, needed by Tk and `clock`) are declared by
 * RegisterBuiltinModules, so `package require` finds them at once.
 */
constexpr const char LIBRARY_PATH_SCRIPT[] = "tcl::tm::path remove {*}[tcl::tm::path list]\n"
                                             "package unknown ::tclPkgUnknown";

/*
 * RegisterBuiltinModules --
 *	Declares each builtin module "<tcl library>/tcl8/NAME-VERSION.tm" of
 *	the table with `package ifneeded NAME VERSION`, sourcing it from the
 *	store.
 * Results:
 *	None.
 * Side effects:
 *	Adds to the interpreter's package database.
 */
void RegisterBuiltinModules(Tcl_Interp *interp, std::span<const BuiltinFile> files)
{
    const std::string_view folder = ORLITH_TCL_LIBRARY_DIR "/tcl8/";
    for (const BuiltinFile &file : files) {
        std::string_view name = file.name;
        if (!name.starts_with(folder) || !name.ends_with(".tm")) {
            continue;
        }
        std::string_view module = name.substr(folder.size(), name.size() - folder.size() - 3);
        size_t dash = module.rfind('-');
        if (dash == std::string_view::npos) {
            continue;
        }
        std::string package(module.substr(0, dash));
        std::string version(module.substr(dash + 1));
        GlobalEvalFormatted(interp,
                            "package ifneeded \"%q\" \"%q\" [list source -encoding utf-8 \"%q\"]",
                            package, version, file.name);
    }
}

/*
 * SetLibraryVariables --
 *	Points tcl_library, tcl_libPath and TCL_LIBRARY at the builtin
 *	library folder of Tcl, and with Tk tk_library and TK_LIBRARY at
 *	Tk's.
 * Results:
 *	None.
 * Side effects:
 *	Sets the global variables.
 */
void SetLibraryVariables(Tcl_Interp *interp, bool withTk)
{
    Tcl_SetVar(interp, "tcl_library", TCL_LIBRARY_DIR, TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_libPath", TCL_LIBRARY_DIR, TCL_GLOBAL_ONLY);
    Tcl_SetVar2(interp, "env", "TCL_LIBRARY", TCL_LIBRARY_DIR, TCL_GLOBAL_ONLY);
    if (withTk) {
        Tcl_SetVar(interp, "tk_library", TK_LIBRARY_DIR, TCL_GLOBAL_ONLY);
        Tcl_SetVar2(interp, "env", "TK_LIBRARY", TK_LIBRARY_DIR, TCL_GLOBAL_ONLY);
    }
}

/*
 * UseBuiltinEncodings --
 *	Tcl chose the system encoding before the store was in place, from
 *	encoding files on disk if it found any and as iso8859-1 if not. Its
 *	encodings now come from the builtin folder alone, and the system
 *	encoding is chosen again from the locale.
 * Results:
 *	None.
 * Side effects:
 *	Sets the process's encoding search path and system encoding.
 */
void UseBuiltinEncodings()
{
    Tcl_Obj *path = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, path,
                             Tcl_NewStringObj(ORLITH_TCL_LIBRARY_DIR "/encoding", -1));
    Tcl_SetEncodingSearchPath(path);
    Tcl_DString name;
    Tcl_SetSystemEncoding(nullptr, Tcl_GetEncodingNameFromEnvironment(&name));
    Tcl_DStringFree(&name);
}

/*
 * ReportStartupError --
 *	Hands the interpreter's result to Et_Bgerror.
 * Results:
 *	TCL_ERROR, when Et_Bgerror returns at all.
 * Side effects:
 *	Those of Et_Bgerror: a dialog, or the trace on standard error and
 *	the end of the program.
 */
int ReportStartupErrorLocal(Tcl_Interp *interp)
{
    EvalFormatted(interp, "Et_Bgerror \"%q\"", Tcl_GetStringResult(interp));
    return TCL_ERROR;
}

} // namespace

/*
 * EmbedTcl_Report --
 *	Hands the interpreter's result to Et_Bgerror.
 * Results:
 *	TCL_ERROR, when Et_Bgerror returns at all.
 * Side effects:
 *	Those of Et_Bgerror: a dialog, or the trace on standard error and
 *	the end of the program.
 */
int EmbedTcl_Report(Tcl_Interp *interp)
{
    return ReportStartupErrorLocal(interp);
}

/*
 * EmbedTcl_Create --
 *	Puts our notifier in place of Tcl's, points the environment at the
 *	builtin library folders and creates the interpreter with the command
 *	line in argv, argc, argv0 and tcl_interactive 0.
 * Results:
 *	The interpreter.
 */
Tcl_Interp *EmbedTcl_Create(int argc, char **argv, bool withTk)
{
    EventNotifier_Install();
    putenv(tclLibraryEnv);
    if (withTk) {
        putenv(tkLibraryEnv);
    }
    Tcl_FindExecutable(argv[0]);
    Tcl_Interp *interp = Tcl_CreateInterp();

    char *args = Tcl_Merge(argc - 1, argv + 1);
    Tcl_SetVar(interp, "argv", args, TCL_GLOBAL_ONLY);
    Tcl_Free(args);
    Tcl_SetVar(interp, "argc", std::to_string(argc - 1).c_str(), TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "argv0", argv[0], TCL_GLOBAL_ONLY);
    Tcl_SetVar(interp, "tcl_interactive", "0", TCL_GLOBAL_ONLY);
    return interp;
}

/*
 * EmbedTcl_InitTcl --
 *	Puts the program's builtin files in front of the file system and
 *	initialises Tcl from them: every library look-up stays in the store.
 * Results:
 *	TCL_OK, or TCL_ERROR after the error went to Et_Bgerror.
 */
int EmbedTcl_InitTcl(Tcl_Interp *interp, const EmbedProgram &program, bool withTk)
{
    BuiltinFilesystem_Register();
    LoadBuiltinTable(program.builtinFiles);
    UseBuiltinEncodings();
    BuiltinCommands_Register(interp);
    AfterCommand_Install(interp);
    SetLibraryVariables(interp, withTk);
    Tcl_Eval(interp, BGERROR_SCRIPT);
    /* The system's package folders are of no use to a program whose every
     * library is built in; without them Tcl's start-up probes no folders
     * on disk for modules. */
    Tcl_SetVar(interp, "tcl_pkgPath", "", TCL_GLOBAL_ONLY);

    if (Tcl_Init(interp) != TCL_OK) {
        return EmbedTcl_Report(interp);
    }
    Tcl_GlobalEval(interp, withTk ? "set auto_path [list $tcl_library $tk_library]"
                                  : "set auto_path [list $tcl_library]");
    Tcl_GlobalEval(interp, LIBRARY_PATH_SCRIPT);
    RegisterBuiltinModules(interp, program.builtinFiles);
    GlobalEvalFormatted(interp, "set dir $tcl_library;source $dir/tclIndex;unset dir");
    return TCL_OK;
}

/*
 * EmbedTcl_RunProgram --
 *	The program's part: its initialisation procedure, then its main
 *	script from the builtin files.
 * Results:
 *	TCL_OK, or TCL_ERROR after the error went to Et_Bgerror.
 * Side effects:
 *	Everything the main script does.
 */
int EmbedTcl_RunProgram(Tcl_Interp *interp, const EmbedProgram &program)
{
    Tcl_LinkVar(interp, "Et_EvalTrace", reinterpret_cast<char *>(&etEvalTrace), TCL_LINK_BOOLEAN);
    Tcl_SetVar(interp, "et_version", "3.9", TCL_GLOBAL_ONLY);

    if (program.appInit(interp) != TCL_OK) {
        return EmbedTcl_Report(interp);
    }
    AddBuiltinFile("builtin:/console.tcl", consoleScript.data(),
                   static_cast<int32_t>(consoleScript.size()));
    if (EvalFormatted(interp, "source \"%q\"", program.mainScript) != TCL_OK) {
        return EmbedTcl_Report(interp);
    }
    return TCL_OK;
}

/*
 * EmbedTclMain --
 *	Runs a program without Tk: the interpreter, Tcl from the builtin
 *	files, the program's initialisation and its main script, which ends
 *	the process itself; if it does not, the process ends with status 0,
 *	or 1 after a start-up error.
 * Results:
 *	Does not return.
 */
int EmbedTclMain(int argc, char **argv, const EmbedProgram &program)
{
    Tcl_Interp *interp = EmbedTcl_Create(argc, argv, false);
    int code = EmbedTcl_InitTcl(interp, program, false);
    if (code == TCL_OK) {
        code = EmbedTcl_RunProgram(interp, program);
    }
    Tcl_Exit(code == TCL_OK ? 0 : 1);
    return 0;
}
