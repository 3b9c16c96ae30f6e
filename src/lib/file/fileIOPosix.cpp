/*
 * fileIOPosix.cpp --
 *
 *	The file I/O layer over POSIX descriptors.
 */

#include "lib/file/fileIOPosix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "embed/Diagnostics.h"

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

void File_Invalidate(FileHandle &file)
{
    file.fd = -1;
    file.flags = 0;
}

bool File_IsValid(const FileHandle &file)
{
    return file.fd != -1;
}

/*
 * File_Open --
 *	See fileIOPosix.h. The descriptor is close-on-exec, so a program the
 *	toolbox starts never holds a nameless file (and its space) open.
 */
FileResult File_Open(FileHandle &file, const char *path, uint32_t access, FileOpenAction action)
{
    return File_OpenAt(file, AT_FDCWD, path, access, action);
}

FileResult File_OpenAt(FileHandle &file, int dirFd, const char *path, uint32_t access,
                       FileOpenAction action)
{
    ET_ASSERT(!File_IsValid(file));
    ET_ASSERT(action >= OPEN_EXISTING && action <= CREATE_OR_TRUNCATE);
    if ((access & FILE_UNBUFFERED) != 0) {
        access &= ~FILE_UNBUFFERED;
        Warning("FILEIO: Reverting to buffered IO for file %s\n", path);
    }
    int fd = openat(dirFd, path, AccessMode(access) | actionFlags[action] | O_CLOEXEC, 0600);
    if (fd == -1) {
        return errno == EEXIST ? FILE_EXISTS : FILE_ERROR;
    }
    if ((access & FILE_DELETE_AFTER_OPEN) != 0 && unlinkat(dirFd, path, 0) != 0) {
        int unlinkError = errno;
        close(fd);
        errno = unlinkError;
        return FILE_ERROR;
    }
    file.fd = fd;
    file.flags = access;
    return FILE_SUCCESS;
}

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

int64_t File_Seek(FileHandle &file, int64_t offset, FileSeekOrigin origin)
{
    ET_ASSERT(origin >= SEEK_FROM_START && origin <= SEEK_FROM_END);
    return lseek(file.fd, offset, seekWhence[origin]);
}

bool File_Truncate(FileHandle &file, uint32_t length)
{
    return ftruncate(file.fd, length) == 0;
}

int File_Sync(FileHandle &file)
{
    if (ConfigBool("fileIO.useFsync", false)) {
        return fsync(file.fd);
    }
    Warning("FILEIO: Using sync instead of fsync.\n");
    sync();
    return 0;
}

int File_Close(FileHandle &file)
{
    int result = close(file.fd);
    File_Invalidate(file);
    return result;
}

int64_t File_GetSize(const FileHandle &file)
{
    struct stat info;
    if (fstat(file.fd, &info) != 0) {
        return -1;
    }
    return info.st_size;
}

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

uint32_t File_GetFlags(const FileHandle &file)
{
    ET_ASSERT(File_IsValid(file));
    return file.flags;
}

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
