/*
 * fileIOPosix.cpp --
 *
 *	The file I/O layer over POSIX descriptors (fileIOPosix.h).
 */

#include "lib/file/fileIOPosix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/diagnostics/Diagnostics.h"

namespace {

/* Extra open flags of each FileOpenAction, by index. */
const int actionFlags[] = {
    0,                 /* OPEN_EXISTING */
    O_TRUNC,           /* TRUNCATE_EXISTING */
    O_CREAT,           /* OPEN_OR_CREATE */
    O_CREAT | O_EXCL,  /* CREATE_NEW */
    O_CREAT | O_TRUNC, /* CREATE_OR_TRUNCATE */
};

/* lseek's whence for each FileSeekOrigin, by index. */
const int seekWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};

/*
 * ConfigBool --
 *	Looks up a boolean configuration value. The program keeps no
 *	configuration anywhere, so every key takes its default.
 * Results:
 *	defaultValue.
 */
bool ConfigBool(const char * /* key */, bool defaultValue)
{
    return defaultValue;
}

/*
 * AccessMode --
 *	The POSIX access mode for File_Open's access flags: read and write
 *	together give O_RDWR, write alone O_WRONLY, anything else O_RDONLY.
 * Results:
 *	The mode bits for open.
 */
int AccessMode(uint32_t access)
{
    bool read = (access & FILE_ACCESS_READ) != 0;
    bool write = (access & FILE_ACCESS_WRITE) != 0;
    if (read && write) {
        return O_RDWR;
    }
    return write ? O_WRONLY : O_RDONLY;
}

} // namespace

/*
 * File_Invalidate --
 *	Makes a handle invalid. Every handle is invalidated before its first
 *	File_Open.
 * Results:
 *	None.
 */
void File_Invalidate(FileHandle &file)
{
    file.fd = -1;
    file.flags = 0;
}

/*
 * File_IsValid --
 *	Tells whether a handle is open.
 * Results:
 *	True when the handle holds a descriptor.
 */
bool File_IsValid(const FileHandle &file)
{
    return file.fd != -1;
}

/*
 * File_Open --
 *	Opens path with the access flags and the open action, creating with
 *	permissions 0600. With FILE_DELETE_AFTER_OPEN the name is removed as
 *	soon as the file is open, so it lives on nameless until File_Close.
 *	The descriptor is close-on-exec, so a program the toolbox starts
 *	never holds a nameless file (and its space) open.
 * Results:
 *	FILE_SUCCESS; FILE_EXISTS when the name exists and the action
 *	forbids it; FILE_ERROR otherwise, errno from the failing call. The
 *	handle stays invalid on failure.
 * Side effects:
 *	Panics when the handle is already open. Logs a warning when
 *	FILE_UNBUFFERED was asked for.
 */
FileResult File_Open(FileHandle &file, const char *path, uint32_t access, FileOpenAction action)
{
    return File_OpenAt(file, AT_FDCWD, path, access, action);
}

/*
 * File_OpenAt --
 *	File_Open of name in the folder open as dirFd (openat, and unlinkat
 *	for FILE_DELETE_AFTER_OPEN), so that the file is made, and its name
 *	removed, in that folder whatever has been mounted on its path since;
 *	AT_FDCWD as dirFd gives File_Open.
 * Results:
 *	As File_Open.
 * Side effects:
 *	As File_Open.
 */
FileResult File_OpenAt(FileHandle &file, int dirFd, const char *name, uint32_t access,
                       FileOpenAction action)
{
    ET_ASSERT(!File_IsValid(file));
    ET_ASSERT(action >= OPEN_EXISTING && action <= CREATE_OR_TRUNCATE);
    if ((access & FILE_UNBUFFERED) != 0) {
        access &= ~FILE_UNBUFFERED;
        Warning("FILEIO: Reverting to buffered IO for file %s\n", name);
    }
    int fd = openat(dirFd, name, AccessMode(access) | actionFlags[action] | O_CLOEXEC, 0600);
    if (fd == -1) {
        return errno == EEXIST ? FILE_EXISTS : FILE_ERROR;
    }
    if ((access & FILE_DELETE_AFTER_OPEN) != 0 && unlinkat(dirFd, name, 0) != 0) {
        int unlinkError = errno;
        close(fd);
        errno = unlinkError;
        return FILE_ERROR;
    }
    file.fd = fd;
    file.flags = access;
    return FILE_SUCCESS;
}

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
FileResult File_Write(FileHandle &file, const void *buffer, uint32_t length, uint32_t *written)
{
    const char *next = static_cast<const char *>(buffer);
    uint32_t remaining = length;
    int zeroWrites = 0;
    while (remaining > 0) {
        ssize_t count = write(file.fd, next, remaining);
        if (count == 0 && ++zeroWrites >= FILE_ZERO_WRITE_LIMIT) {
            errno = EIO;
            count = -1;
        }
        if (count > 0) {
            zeroWrites = 0;
        }
        if (count >= 0) {
            next += count;
            remaining -= static_cast<uint32_t>(count);
        } else if (errno == EINTR) {
            ET_NOT_TESTED();
        } else {
            if (written != nullptr) {
                *written = length - remaining;
            }
            return FILE_ERROR;
        }
    }
    if (written != nullptr) {
        *written = length;
    }
    return FILE_SUCCESS;
}

/*
 * File_Read --
 *	Reads until buffer holds length bytes, repeating partial and
 *	interrupted reads.
 * Results:
 *	FILE_SUCCESS, FILE_EOF when the file ended first, or FILE_ERROR;
 *	*read (when given) is the number of bytes read.
 */
FileResult File_Read(FileHandle &file, void *buffer, uint32_t length, uint32_t *read)
{
    char *next = static_cast<char *>(buffer);
    uint32_t remaining = length;
    FileResult result = FILE_SUCCESS;
    while (remaining > 0 && result == FILE_SUCCESS) {
        ssize_t count = ::read(file.fd, next, remaining);
        if (count > 0) {
            next += count;
            remaining -= static_cast<uint32_t>(count);
        } else if (count == 0) {
            result = FILE_EOF;
        } else if (errno == EINTR) {
            ET_NOT_TESTED();
        } else {
            result = FILE_ERROR;
        }
    }
    if (read != nullptr) {
        *read = length - remaining;
    }
    return result;
}

/*
 * File_Seek --
 *	Moves the file position with lseek.
 * Results:
 *	The new position from lseek, or -1.
 */
int64_t File_Seek(FileHandle &file, int64_t offset, FileSeekOrigin origin)
{
    ET_ASSERT(origin >= SEEK_FROM_START && origin <= SEEK_FROM_END);
    return lseek(file.fd, offset, seekWhence[origin]);
}

/*
 * File_Truncate --
 *	Sets the file's length.
 * Results:
 *	True when ftruncate succeeded (unlike the result codes, true means
 *	success).
 */
bool File_Truncate(FileHandle &file, uint32_t length)
{
    return ftruncate(file.fd, length) == 0;
}

/*
 * File_Sync --
 *	Asks for the file's data to reach the disk: fsync when the
 *	configuration says so, else sync of every file system.
 * Results:
 *	0, or -1 when fsync failed.
 */
int File_Sync(FileHandle &file)
{
    if (ConfigBool("fileIO.useFsync", false)) {
        return fsync(file.fd);
    }
    Warning("FILEIO: Using sync instead of fsync.\n");
    sync();
    return 0;
}

/*
 * File_Close --
 *	Closes the descriptor; the handle is invalid afterwards, whatever
 *	close answered.
 * Results:
 *	The result of close (0 or -1).
 */
int File_Close(FileHandle &file)
{
    int result = close(file.fd);
    File_Invalidate(file);
    return result;
}

/*
 * File_GetSize --
 *	Asks fstat for the file's size.
 * Results:
 *	The file's size from fstat, or -1.
 */
int64_t File_GetSize(const FileHandle &file)
{
    struct stat info;
    if (fstat(file.fd, &info) != 0) {
        return -1;
    }
    return info.st_size;
}

/*
 * File_Access --
 *	One access(2) check of path for the FILE_ACCESS_MODE_* bits given.
 * Results:
 *	FILE_SUCCESS or FILE_ERROR.
 */
FileResult File_Access(const char *path, uint32_t mode)
{
    int how = F_OK;
    if ((mode & FILE_ACCESS_MODE_READ) != 0) {
        how |= R_OK;
    }
    if ((mode & FILE_ACCESS_MODE_WRITE) != 0) {
        how |= W_OK;
    }
    if ((mode & FILE_ACCESS_MODE_EXECUTE) != 0) {
        how |= X_OK;
    }
    return access(path, how) == 0 ? FILE_SUCCESS : FILE_ERROR;
}

/*
 * File_GetBlockSize --
 *	The preferred I/O block size of path: *blockSize is set to 0, then to
 *	st_blksize when stat succeeds. Nothing happens without blockSize.
 * Results:
 *	FILE_SUCCESS, always.
 */
FileResult File_GetBlockSize(const char *path, uint32_t *blockSize)
{
    if (blockSize == nullptr) {
        return FILE_SUCCESS;
    }
    *blockSize = 0;
    struct stat info;
    if (stat(path, &info) == 0) {
        *blockSize = static_cast<uint32_t>(info.st_blksize);
    }
    return FILE_SUCCESS;
}

/*
 * File_GetFlags --
 *	Reads the access flags of an open handle.
 * Results:
 *	The flags of an open handle.
 * Side effects:
 *	Panics when the handle is not open.
 */
uint32_t File_GetFlags(const FileHandle &file)
{
    ET_ASSERT(File_IsValid(file));
    return file.flags;
}

/*
 * File_FromDescriptor --
 *	A handle for a descriptor opened elsewhere, with access flags read
 *	from its POSIX open flags.
 * Results:
 *	The handle, which owns fd from now on.
 */
FileHandle File_FromDescriptor(int fd, int openFlags)
{
    uint32_t flags = 0;
    if ((openFlags & O_ACCMODE) == O_RDWR) {
        flags = FILE_ACCESS_READ | FILE_ACCESS_WRITE;
    } else if ((openFlags & O_ACCMODE) == O_WRONLY) {
        flags = FILE_ACCESS_WRITE;
    }
    return FileHandle{fd, flags};
}
