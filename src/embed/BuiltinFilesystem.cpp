/*
 * BuiltinFilesystem.cpp --
 *
 *	The file-system hooks over the builtin file store: BuiltinStat,
 *	BuiltinAccess and BuiltinOpen, registered as one Tcl_Filesystem.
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

/* The entry a path names, or nullptr; an entry without data counts as
 * not found. */
const BuiltinFile *EntryOf(Tcl_Obj *pathPtr)
{
    const BuiltinFile *file = FindBuiltinFile(Tcl_GetString(pathPtr));
    return (file != nullptr && file->data != nullptr) ? file : nullptr;
}

/* True for a folder of absolute builtin names (the library folders). */
bool IsFolder(Tcl_Obj *pathPtr)
{
    return IsBuiltinFolder(Tcl_GetString(pathPtr));
}

int BuiltinPathInFilesystem(Tcl_Obj *pathPtr, ClientData *)
{
    return (EntryOf(pathPtr) != nullptr || IsFolder(pathPtr)) ? TCL_OK : -1;
}

Tcl_Obj *BuiltinSeparator(Tcl_Obj *)
{
    return Tcl_NewStringObj("/", 1);
}

/*
 * BuiltinStat --
 *	A builtin file is a plain record: owner-read permission only and its
 *	length; every other field zero.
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
 *	operating system answers them.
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

int BuiltinFilesystem_Register()
{
    return Tcl_FSRegister(nullptr, &builtinFilesystem);
}

void BuiltinFilesystem_NamesChanged()
{
    Tcl_FSMountsChanged(&builtinFilesystem);
}
