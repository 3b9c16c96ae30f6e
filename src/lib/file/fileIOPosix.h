/*
 * fileIOPosix.h --
 *
 *	A thin layer over POSIX file descriptors: one small handle record,
 *	one set of result codes, and read and write loops that finish partial
 *	transfers. The wiper engine writes its nameless files through it.
 *
 *	Ownership: a FileHandle is a value owned by whoever embeds it; the
 *	descriptor it holds is closed only by File_Close. Handles are used by
 *	one thread at a time.
 */

#ifndef ORLITH_LIB_FILEIOPOSIX_H
#define ORLITH_LIB_FILEIOPOSIX_H

#include <cstdint>

/* Result codes. FILE_ERROR leaves the failing call's errno for the caller;
 * FILE_EXISTS comes only from File_Open, FILE_EOF only from File_Read. */
enum FileResult : int32_t {
    FILE_SUCCESS = 0,
    FILE_ERROR = 2,
    FILE_EXISTS = 3,
    FILE_EOF = 4,
};

/* Access flags of File_Open. Other bits are kept in the handle's flags and
 * have no effect on opening. */
inline constexpr uint32_t FILE_ACCESS_READ = 0x1;
inline constexpr uint32_t FILE_ACCESS_WRITE = 0x2;
inline constexpr uint32_t FILE_DELETE_AFTER_OPEN = 0x8; /* the name goes at once */
inline constexpr uint32_t FILE_UNBUFFERED = 0x10;       /* not supported: opens buffered */

/* Open actions of File_Open. */
enum FileOpenAction : int32_t {
    OPEN_EXISTING = 0,      /* the file must exist */
    TRUNCATE_EXISTING = 1,  /* the file must exist; it is emptied */
    OPEN_OR_CREATE = 2,     /* created when missing */
    CREATE_NEW = 3,         /* created; FILE_EXISTS when the name exists */
    CREATE_OR_TRUNCATE = 4, /* created when missing, emptied otherwise */
};

/* Origins of File_Seek. */
enum FileSeekOrigin : int32_t {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

/* Mode bits of File_Access; none asks only whether the path exists. */
inline constexpr uint32_t FILE_ACCESS_MODE_EXISTS = 0x0;
inline constexpr uint32_t FILE_ACCESS_MODE_READ = 0x1;
inline constexpr uint32_t FILE_ACCESS_MODE_WRITE = 0x2;
inline constexpr uint32_t FILE_ACCESS_MODE_EXECUTE = 0x4;

/* An open file, or an invalid handle (fd -1, flags 0). */
struct FileHandle {
    int32_t fd;
    uint32_t flags; /* the access flags of File_Open, less FILE_UNBUFFERED */
};

/*
 * File_Invalidate --
 *	Makes a handle invalid. Every handle is invalidated before its first
 *	File_Open.
 */
void File_Invalidate(FileHandle &file);

/*
 * File_IsValid --
 * Results:
 *	True when the handle holds a descriptor.
 */
bool File_IsValid(const FileHandle &file);

/*
 * File_Open --
 *	Opens path with the access flags and the open action, creating with
 *	permissions 0600. With FILE_DELETE_AFTER_OPEN the name is removed as
 *	soon as the file is open, so it lives on nameless until File_Close.
 * Results:
 *	FILE_SUCCESS; FILE_EXISTS when the name exists and the action
 *	forbids it; FILE_ERROR otherwise, errno from the failing call. The
 *	handle stays invalid on failure.
 * Side effects:
 *	Panics when the handle is already open. Logs a warning when
 *	FILE_UNBUFFERED was asked for.
 */
FileResult File_Open(FileHandle &file, const char *path, uint32_t access, FileOpenAction action);

/*
 * File_OpenAt --
 *	File_Open of name in the folder open as dirFd (openat, and unlinkat
 *	for FILE_DELETE_AFTER_OPEN), so that the file is made, and its name
 *	removed, in that folder whatever has been mounted on its path since;
 *	AT_FDCWD as dirFd gives File_Open.
 * Results:
 *	As File_Open.
 */
FileResult File_OpenAt(FileHandle &file, int dirFd, const char *name, uint32_t access,
                       FileOpenAction action);

/*
 * File_Write --
 *	Writes all length bytes of buffer, repeating partial and interrupted
 *	writes. A write that takes no byte (which a broken file-system daemon
 *	can answer for ever) is tried FILE_ZERO_WRITE_LIMIT times in a row at
 *	most, then fails with EIO.
 * Results:
 *	FILE_SUCCESS or FILE_ERROR; *written (when given) is the number of
 *	bytes that reached the file.
 */
inline constexpr int FILE_ZERO_WRITE_LIMIT = 8;

FileResult File_Write(FileHandle &file, const void *buffer, uint32_t length,
                      uint32_t *written = nullptr);

/*
 * File_Read --
 *	Reads until buffer holds length bytes, repeating partial and
 *	interrupted reads.
 * Results:
 *	FILE_SUCCESS, FILE_EOF when the file ended first, or FILE_ERROR;
 *	*read (when given) is the number of bytes read.
 */
FileResult File_Read(FileHandle &file, void *buffer, uint32_t length, uint32_t *read = nullptr);

/*
 * File_Seek --
 * Results:
 *	The new position from lseek, or -1.
 */
int64_t File_Seek(FileHandle &file, int64_t offset, FileSeekOrigin origin);

/*
 * File_Truncate --
 *	Sets the file's length.
 * Results:
 *	True when ftruncate succeeded (unlike the result codes, true means
 *	success).
 */
bool File_Truncate(FileHandle &file, uint32_t length);

/*
 * File_Sync --
 *	Asks for the file's data to reach the disk: fsync when the
 *	configuration says so, else sync of every file system.
 * Results:
 *	0, or -1 when fsync failed.
 */
int File_Sync(FileHandle &file);

/*
 * File_Close --
 *	Closes the descriptor; the handle is invalid afterwards, whatever
 *	close answered.
 * Results:
 *	The result of close (0 or -1).
 */
int File_Close(FileHandle &file);

/*
 * File_GetSize --
 * Results:
 *	The file's size from fstat, or -1.
 */
int64_t File_GetSize(const FileHandle &file);

/*
 * File_Access --
 *	One access(2) check of path for the FILE_ACCESS_MODE_* bits given.
 * Results:
 *	FILE_SUCCESS or FILE_ERROR.
 */
FileResult File_Access(const char *path, uint32_t mode);

/*
 * File_GetBlockSize --
 *	The preferred I/O block size of path: *blockSize is set to 0, then to
 *	st_blksize when stat succeeds. Nothing happens without blockSize.
 * Results:
 *	FILE_SUCCESS, always.
 */
FileResult File_GetBlockSize(const char *path, uint32_t *blockSize);

/*
 * File_GetFlags --
 * Results:
 *	The flags of an open handle.
 * Side effects:
 *	Panics when the handle is not open.
 */
uint32_t File_GetFlags(const FileHandle &file);

/*
 * File_FromDescriptor --
 *	A handle for a descriptor opened elsewhere, with access flags read
 *	from its POSIX open flags.
 */
FileHandle File_FromDescriptor(int fd, int openFlags);

#endif
