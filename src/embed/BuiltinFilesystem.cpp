/*
 * BuiltinFilesystem.cpp --
 *
 *	The file-system hooks over the builtin file store (BuiltinFilesystem.h):
 *	BuiltinStat, BuiltinAccess, BuiltinOpen and BuiltinMatchInDirectory,
 *	registered as one Tcl_Filesystem.
 */

#include "embed/BuiltinFilesystem.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "embed/BuiltinChannel.h"
#include "embed/BuiltinStore.h"

namespace {

/*
 * EntryOf --
 *	Looks up the builtin file a path names; an entry without data counts
 *	as not found.
 * Results:
 *	The entry, or nullptr.
 */
const BuiltinFile *EntryOf(Tcl_Obj *pathPtr)
{
    const BuiltinFile *file = FindBuiltinFile(Tcl_GetString(pathPtr));
    return (file != nullptr && file->data != nullptr) ? file : nullptr;
}

/*
 * IsFolder --
 *	Tells a folder of absolute builtin names (the library folders).
 * Results:
 *	True for such a folder.
 */
bool IsFolder(Tcl_Obj *pathPtr)
{
    return IsBuiltinFolder(Tcl_GetString(pathPtr));
}

/*
 * BuiltinPathInFilesystem --
 *	Claims the names of builtin files and folders for this file system.
 * Results:
 *	TCL_OK for such a name, -1 (declined) for any other path.
 */
int BuiltinPathInFilesystem(Tcl_Obj *pathPtr, ClientData *)
{
    return (EntryOf(pathPtr) != nullptr || IsFolder(pathPtr)) ? TCL_OK : -1;
}

/*
 * BuiltinSeparator --
 *	The separator of builtin names.
 * Results:
 *	A new object "/".
 */
Tcl_Obj *BuiltinSeparator(Tcl_Obj *)
{
    return Tcl_NewStringObj("/", 1);
}

/*
 * BuiltinStat --
 *	Describes a builtin file as a plain record: owner-read permission only
 *	and its length. A builtin folder is a directory with owner read and
 *	search permission. Every other field is zero.
 * Results:
 *	0 with *buf filled, or -1 for a name that is neither.
 */
int BuiltinStat(Tcl_Obj *pathPtr, Tcl_StatBuf *buf)
{
    const BuiltinFile *file = EntryOf(pathPtr);
    if (file == nullptr && !IsFolder(pathPtr)) {
        return -1;
    }
    std::memset(buf, 0, sizeof *buf);
    if (file == nullptr) {
        buf->st_mode = S_IFDIR | 0500;
        return 0;
    }
    buf->st_mode = 0400;
    buf->st_size = file->length;
    return 0;
}

/*
 * BuiltinAccess --
 *	Existence and reading are answered here. Write and execute permission
 *	are a question about the real file of that name, if any, so the
 *	operating system answers them. A folder is readable, never writable.
 * Results:
 *	0 when the access is allowed, else -1.
 */
int BuiltinAccess(Tcl_Obj *pathPtr, int mode)
{
    if (IsFolder(pathPtr)) {
        return (mode & W_OK) != 0 ? -1 : 0;
    }
    if ((mode & (W_OK | X_OK)) != 0) {
        Tcl_Obj *normalized = Tcl_FSGetNormalizedPath(nullptr, pathPtr);
        return normalized != nullptr ? access(Tcl_GetString(normalized), mode) : -1;
    }
    return EntryOf(pathPtr) != nullptr ? 0 : -1;
}

/*
 * BuiltinOpen --
 *	Opens a readable builtin channel whatever mode is asked for; writing
 *	to it then fails in Tcl because the channel is not writable.
 * Results:
 *	The channel, or nullptr with errno EISDIR (and the message in interp,
 *	when given) for a folder.
 */
Tcl_Channel BuiltinOpen(Tcl_Interp *interp, Tcl_Obj *pathPtr, int, int)
{
    const BuiltinFile *file = EntryOf(pathPtr);
    if (file == nullptr) {
        /* The only other name claimed is a folder. */
        errno = EISDIR;
        if (interp != nullptr) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("couldn't open \"%s\": %s",
                                                   Tcl_GetString(pathPtr), Tcl_PosixError(interp)));
        }
        return nullptr;
    }
    return BuiltinChannel_Open(*file);
}

/*
 * BuiltinMatchInDirectory --
 *	Lists the builtin files directly in a builtin folder whose names
 *	match the pattern, as Tcl's encoding look-up asks for "*.enc". Only
 *	plain readable files are ever listed; a question for folders,
 *	writable or hidden files finds nothing. Without a pattern, the path
 *	itself is listed when it is of a kind asked for.
 * Results:
 *	TCL_OK.
 * Side effects:
 *	Appends the names found to resultPtr.
 */
int BuiltinMatchInDirectory(Tcl_Interp *, Tcl_Obj *resultPtr, Tcl_Obj *pathPtr, const char *pattern,
                            Tcl_GlobTypeData *types)
{
    bool filesWanted =
        types == nullptr || types->type == 0 || (types->type & TCL_GLOB_TYPE_FILE) != 0;
    bool permitted =
        types == nullptr || (types->perm & (TCL_GLOB_PERM_W | TCL_GLOB_PERM_HIDDEN)) == 0;
    if (pattern == nullptr) {
        bool folder = IsFolder(pathPtr);
        bool dirsWanted =
            types == nullptr || types->type == 0 || (types->type & TCL_GLOB_TYPE_DIR) != 0;
        if (permitted && (folder ? dirsWanted : filesWanted && EntryOf(pathPtr) != nullptr)) {
            Tcl_ListObjAppendElement(nullptr, resultPtr, pathPtr);
        }
        return TCL_OK;
    }
    if (!filesWanted || !permitted) {
        return TCL_OK;
    }
    for (const std::string &name : BuiltinFolderEntries(Tcl_GetString(pathPtr))) {
        const BuiltinFile *file = FindBuiltinFile(name.c_str());
        const char *tail = name.c_str() + name.rfind('/') + 1;
        if (file != nullptr && file->data != nullptr && Tcl_StringMatch(tail, pattern)) {
            Tcl_ListObjAppendElement(nullptr, resultPtr,
                                     Tcl_NewStringObj(name.data(), static_cast<int>(name.size())));
        }
    }
    return TCL_OK;
}

Tcl_Filesystem builtinFilesystem = {
    "builtin",              /* typeName */
    sizeof(Tcl_Filesystem), /* structureLength */
    TCL_FILESYSTEM_VERSION_1,
    BuiltinPathInFilesystem, /* pathInFilesystemProc */
    nullptr,                 /* dupInternalRepProc */
    nullptr,                 /* freeInternalRepProc */
    nullptr,                 /* internalToNormalizedProc */
    nullptr,                 /* createInternalRepProc */
    nullptr,                 /* normalizePathProc */
    nullptr,                 /* filesystemPathTypeProc */
    BuiltinSeparator,        /* filesystemSeparatorProc */
    BuiltinStat,             /* statProc */
    BuiltinAccess,           /* accessProc */
    BuiltinOpen,             /* openFileChannelProc */
    BuiltinMatchInDirectory, /* matchInDirectoryProc */
    nullptr,                 /* utimeProc */
    nullptr,                 /* linkProc */
    nullptr,                 /* listVolumesProc */
    nullptr,                 /* fileAttrStringsProc */
    nullptr,                 /* fileAttrsGetProc */
    nullptr,                 /* fileAttrsSetProc */
    nullptr,                 /* createDirectoryProc */
    nullptr,                 /* removeDirectoryProc */
    nullptr,                 /* deleteFileProc */
    nullptr,                 /* copyFileProc */
    nullptr,                 /* renameFileProc */
    nullptr,                 /* copyDirectoryProc */
    nullptr,                 /* lstatProc */
    nullptr,                 /* loadFileProc */
    nullptr,                 /* getCwdProc */
    nullptr,                 /* chdirProc */
};

} // namespace

/*
 * BuiltinFilesystem_Register --
 *	Puts the builtin file system in front of the native one.
 * Results:
 *	The result code of Tcl_FSRegister.
 * Side effects:
 *	Every later path look-up of the process asks it first.
 */
int BuiltinFilesystem_Register()
{
    return Tcl_FSRegister(nullptr, &builtinFilesystem);
}

/*
 * BuiltinFilesystem_NamesChanged --
 *	Tells Tcl that the set of builtin names grew.
 * Results:
 *	None.
 * Side effects:
 *	Tcl forgets which file system each path object belongs to.
 */
void BuiltinFilesystem_NamesChanged()
{
    Tcl_FSMountsChanged(&builtinFilesystem);
}
