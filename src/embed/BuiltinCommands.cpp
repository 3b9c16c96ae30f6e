/*
 * BuiltinCommands.cpp --
 *
 *	`source` and `Et_NewBuiltinFile` (BuiltinCommands.h).
 */

#include "embed/BuiltinCommands.h"

#include <cstring>
#include <tclInt.h>

#include "embed/BuiltinFilesystem.h"
#include "embed/BuiltinStore.h"
#include "embed/Formatted.h"

namespace {

/*
 * InfoScript --
 *	Reaches the interpreter's record of the file being sourced, which
 *	`info script` reports. It is set directly, as Tcl's own `source` does:
 *	evaluating `info script NAME` instead would reset the error state of
 *	a script that just failed.
 * Results:
 *	The record, to read or to set.
 */
Tcl_Obj *&InfoScript(Tcl_Interp *interp)
{
    return reinterpret_cast<Interp *>(interp)->scriptFile;
}

/*
 * EvalBuiltin --
 *	Evaluates a builtin script in the caller's scope, from its bytes in
 *	place when they are UTF-8 already (encoding nullptr).
 * Results:
 *	The script's result code.
 * Side effects:
 *	Whatever the script does.
 */
int EvalBuiltin(Tcl_Interp *interp, const BuiltinFile &file, Tcl_Encoding encoding)
{
    if (encoding == nullptr) {
        return Tcl_Eval(interp, file.data);
    }
    Tcl_DString utf;
    Tcl_ExternalToUtfDString(encoding, file.data, file.length, &utf);
    int code = Tcl_Eval(interp, Tcl_DStringValue(&utf));
    Tcl_DStringFree(&utf);
    return code;
}

/*
 * SourceBuiltin --
 *	Sources one builtin file: `info script` names it while it runs, and an
 *	error gains the file line in errorInfo.
 * Results:
 *	TCL_OK with the script's result (also for a return, break or continue
 *	at the top of the file) or TCL_ERROR.
 * Side effects:
 *	Whatever the script does.
 */
int SourceBuiltin(Tcl_Interp *interp, const char *fileName, Tcl_Encoding encoding)
{
    const BuiltinFile *file = FindBuiltinFile(fileName);
    if (file == nullptr || file->data == nullptr) {
        SetResultFormatted(interp, "no such file: \"%s\"", fileName);
        return TCL_ERROR;
    }
    /* The record holds a reference of its own to the name, as with Tcl's
     * `source`: the script may replace it (`info script NAME`), which
     * drops the reference of the record, not ours. Whatever the record
     * holds at the end is released, and the outer file's name, whose
     * reference stayed with us, comes back. */
    Tcl_Obj *previous = InfoScript(interp);
    Tcl_Obj *name = Tcl_NewStringObj(fileName, -1);
    Tcl_IncrRefCount(name);
    InfoScript(interp) = name;
    int code = EvalBuiltin(interp, *file, encoding);
    if (InfoScript(interp) != nullptr) {
        Tcl_DecrRefCount(InfoScript(interp));
    }
    InfoScript(interp) = previous;
    if (code == TCL_ERROR) {
        char line[200];
        snprintf(line, sizeof line, "\n    (file \"%.150s\" line %d)", fileName,
                 Tcl_GetErrorLine(interp));
        Tcl_AddErrorInfo(interp, line);
        return TCL_ERROR;
    }
    return TCL_OK;
}

/*
 * SourceCmd --
 *	source FILENAME, and source -encoding NAME FILENAME (the form of Tcl's
 *	and Tk's own library scripts). Only builtin files are read; the real
 *	file system is never consulted.
 * Results:
 *	Those of SourceBuiltin; TCL_ERROR for wrong arguments or an unknown
 *	encoding.
 * Side effects:
 *	Whatever the script does.
 */
int SourceCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "-encoding") == 0) {
        if (std::strcmp(argv[2], "utf-8") == 0) {
            return SourceBuiltin(interp, argv[3], nullptr);
        }
        Tcl_Encoding encoding = Tcl_GetEncoding(interp, argv[2]);
        if (encoding == nullptr) {
            return TCL_ERROR;
        }
        int code = SourceBuiltin(interp, argv[3], encoding);
        Tcl_FreeEncoding(encoding);
        return code;
    }
    if (argc != 2) {
        SetResultFormatted(interp, "wrong # args: should be \"%s FILENAME\"", argv[0]);
        return TCL_ERROR;
    }
    return SourceBuiltin(interp, argv[1], nullptr);
}

/*
 * EtNewBuiltinFileCmd --
 *	Et_NewBuiltinFile filename data: adds a builtin file with a copy of
 *	the data, hiding an older file of the same name.
 * Results:
 *	TCL_OK with an empty result; TCL_ERROR for wrong arguments.
 * Side effects:
 *	Adds to the store for the life of the process.
 */
int EtNewBuiltinFileCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[])
{
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "filename data");
        return TCL_ERROR;
    }
    /* Binary data (a byte array, as `read` of a binary channel makes) is
     * stored as its bytes; any other value as its UTF-8 text, so that a
     * script keeps every character. */
    int length = 0;
    const char *bytes = nullptr;
    if (objv[2]->typePtr == Tcl_GetObjType("bytearray")) {
        bytes = reinterpret_cast<const char *>(Tcl_GetByteArrayFromObj(objv[2], &length));
    } else {
        bytes = Tcl_GetStringFromObj(objv[2], &length);
    }
    char *data = Tcl_Alloc(length + 1);
    std::memcpy(data, bytes, length);
    data[length] = '\0';
    AddBuiltinFile(Tcl_GetString(objv[1]), data, length);
    BuiltinFilesystem_NamesChanged();
    Tcl_ResetResult(interp);
    return TCL_OK;
}

} // namespace

/*
 * BuiltinCommands_Register --
 *	Creates `Et_NewBuiltinFile` and a `source` of builtin files only.
 * Results:
 *	None.
 * Side effects:
 *	Replaces Tcl's own `source` in interp.
 */
void BuiltinCommands_Register(Tcl_Interp *interp)
{
    Tcl_CreateObjCommand(interp, "Et_NewBuiltinFile", EtNewBuiltinFileCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "source", SourceCmd, nullptr, nullptr);
}
