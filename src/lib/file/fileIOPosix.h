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
 *
 *	Kept on purpose: the layer is complete for its callers to come, and
 *	the wiper uses only File_Invalidate, File_OpenAt, File_Write and
 *	File_Close; the other functions are exercised by the unit tests only
 *	(tests/unit/FileIOTest.cpp).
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

/* Makes a handle invalid, as every handle is before its first File_Open. */
void File_Invalidate(FileHandle &file);

/* True when the handle holds a descriptor. */
bool File_IsValid(const FileHandle &file);

/* Opens path with the access flags and the open action. */
FileResult File_Open(FileHandle &file, const char *path, uint32_t access, FileOpenAction action);

/* File_Open of name in the folder open as dirFd. */
FileResult File_OpenAt(FileHandle &file, int dirFd, const char *name, uint32_t access,
                       FileOpenAction action);

/* Zero-byte writes in a row after which File_Write gives up. */
inline constexpr int FILE_ZERO_WRITE_LIMIT = 8;

/* Writes all length bytes of buffer. */
FileResult File_Write(FileHandle &file, const void *buffer, uint32_t length,
                      uint32_t *written = nullptr);

/* Reads until buffer holds length bytes or the file ends. */
FileResult File_Read(FileHandle &file, void *buffer, uint32_t length, uint32_t *read = nullptr);

/* Moves the file position. */
int64_t File_Seek(FileHandle &file, int64_t offset, FileSeekOrigin origin);

/* Sets the file's length; true on success. */
bool File_Truncate(FileHandle &file, uint32_t length);

/* Asks for the file's data to reach the disk. */
int File_Sync(FileHandle &file);

/* Closes the descriptor and invalidates the handle. */
int File_Close(FileHandle &file);

/* The file's size, or -1. */
int64_t File_GetSize(const FileHandle &file);

/* One access(2) check of path. */
FileResult File_Access(const char *path, uint32_t mode);

/* The preferred I/O block size of path. */
FileResult File_GetBlockSize(const char *path, uint32_t *blockSize);

/* The access flags of an open handle. */
uint32_t File_GetFlags(const FileHandle &file);

/* A handle for a descriptor opened elsewhere. */
FileHandle File_FromDescriptor(int fd, int openFlags);

#endif
