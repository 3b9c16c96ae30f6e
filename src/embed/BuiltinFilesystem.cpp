/*
 * BuiltinFilesystem.cpp --
 *
 *	The file-system hooks over the builtin file store: BuiltinStat,
 *	BuiltinAccess and BuiltinOpen, registered as one Tcl_Filesystem.
 */

#include "embed/BuiltinFilesystem.h"

#include <cstring>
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

int BuiltinPathInFilesystem(Tcl_Obj *pathPtr, ClientData *)
{
    return EntryOf(pathPtr) != nullptr ? TCL_OK : -1;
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
    if (file == nullptr) {
        return -1;
    }
    std::memset(buf, 0, sizeof *buf);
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
Tcl_Channel BuiltinOpen(Tcl_Interp *, Tcl_Obj *pathPtr, int, int)
{
    const BuiltinFile *file = EntryOf(pathPtr);
    return file != nullptr ? BuiltinChannel_Open(*file) : nullptr;
}

Tcl_Filesystem builtinFilesystem = {
    "builtin",               /* typeName */
    sizeof(Tcl_Filesystem),  /* structureLength */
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
    nullptr,                 /* matchInDirectoryProc */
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
