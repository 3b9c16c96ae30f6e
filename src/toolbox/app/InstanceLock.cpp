/*
 * InstanceLock.cpp --
 *
 *	The lock of the one toolbox per user and display (InstanceLock.h).
 */

#include "toolbox/app/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* The longest record: a pid and a window id, with room to spare. */
constexpr size_t RECORD_MAX = 64;

std::string ErrnoText(std::string_view path)
{
    return std::string(path) + ": " + std::strerror(errno);
}

/*
 * OpenRuntimeDir --
 *	Opens $XDG_RUNTIME_DIR when it is a folder of the effective user that
 *	neither group nor others may write.
 * Results:
 *	The folder's descriptor, or none with the reason in error.
 * Side effects:
 *	None.
 */
UniqueFd OpenRuntimeDir(const char *path, std::string &error)
{
    UniqueFd dir(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info;
    if (!dir.Valid() || fstat(dir.Get(), &info) != 0) {
        error = ErrnoText(path);
        return {};
    }
    if (info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = std::string(path) + ": not a private folder of this user";
        return {};
    }
    return dir;
}

/*
 * OpenFallbackDir --
 *	Makes the fallback folder (mode 0700) when it is missing and opens
 *	it, refusing anything but a real folder of the effective user with
 *	exactly that mode: a symbolic link or another user's folder in /tmp
 *	could lead the lock elsewhere, or let him hold it. The folder is
 *	checked with lstat and opened without following a link; its device
 *	and inode must agree, so it cannot be swapped in between.
 * Results:
 *	The folder's descriptor, or none with the reason in error.
 * Side effects:
 *	May create the folder.
 */
UniqueFd OpenFallbackDir(const std::string &path, std::string &error)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = ErrnoText(path);
        return {};
    }
    struct stat named;
    if (lstat(path.c_str(), &named) != 0) {
        error = ErrnoText(path);
        return {};
    }
    if (!S_ISDIR(named.st_mode) || named.st_uid != geteuid() || (named.st_mode & 07777) != 0700) {
        error = path + ": not a folder of this user with mode 0700";
        return {};
    }
    UniqueFd dir(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened;
    if (!dir.Valid() || fstat(dir.Get(), &opened) != 0) {
        error = ErrnoText(path);
        return {};
    }
    if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        error = path + ": replaced while it was opened";
        return {};
    }
    return dir;
}

/*
 * OpenLockFile --
 *	Opens (creating) the lock file in a folder, read-write, close-on-exec
 *	and without following a symbolic link, and refuses anything but a
 *	regular file.
 * Results:
 *	The file's descriptor, or none with the reason in error.
 * Side effects:
 *	May create the file (mode 0600).
 */
UniqueFd OpenLockFile(int dirFd, const std::string &where, std::string_view fileName,
                      std::string &error)
{
    std::string name(fileName);
    std::string path = where + "/" + name;
    UniqueFd file(openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat info;
    if (!file.Valid() || fstat(file.Get(), &info) != 0) {
        error = ErrnoText(path);
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
        return {};
    }
    return file;
}

} // namespace

/*
 * InstanceLock_UserFolders --
 *	The folders of the effective user in which the lock may live.
 * Results:
 *	$XDG_RUNTIME_DIR (or null) and /tmp/orlith-UID.
 * Side effects:
 *	None.
 */
InstanceFolders InstanceLock_UserFolders()
{
    return {std::getenv("XDG_RUNTIME_DIR"), "/tmp/orlith-" + std::to_string(geteuid())};
}

/*
 * InstanceLock_FileName --
 *	The name of the lock file of a display. ":0" and ":0.0" are one
 *	display, so the screen number after the last colon goes; what is
 *	left is kept to characters that are safe in a file name.
 * Results:
 *	"orlith-toolbox-" + the display + ".lock", for example
 *	"orlith-toolbox-_0.lock".
 * Side effects:
 *	None.
 */
std::string InstanceLock_FileName(std::string_view display)
{
    size_t colon = display.rfind(':');
    if (colon != std::string_view::npos) {
        display = display.substr(0, display.find('.', colon));
    }
    std::string name = "orlith-toolbox-";
    for (char c : display) {
        bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
        name += safe ? c : '_';
    }
    return name + ".lock";
}

/*
 * InstanceLock_Claim --
 *	Finds the lock's folder (the runtime folder, else the fallback),
 *	opens the lock file there and tries to take the lock at once.
 * Results:
 *	Claimed or Held with the file in lock, or Failed with the reason in
 *	error (both folders' when both were refused).
 * Side effects:
 *	May create the fallback folder and the lock file; a Claimed file's
 *	old record is removed, so that no start takes a window of an ended
 *	toolbox for the holder's.
 */
InstanceClaim InstanceLock_Claim(const InstanceFolders &folders, std::string_view fileName,
                                 UniqueFd &lock, std::string &error)
{
    std::string refused;
    UniqueFd dir;
    std::string where;
    if (folders.runtimeDir != nullptr && *folders.runtimeDir != '\0') {
        where = folders.runtimeDir;
        dir = OpenRuntimeDir(folders.runtimeDir, refused);
    }
    if (!dir.Valid()) {
        where = folders.fallback;
        dir = OpenFallbackDir(folders.fallback, error);
        if (!refused.empty()) {
            error = refused + "; " + error;
        }
        if (!dir.Valid()) {
            return InstanceClaim::Failed;
        }
    }
    UniqueFd file = OpenLockFile(dir.Get(), where, fileName, error);
    if (!file.Valid()) {
        return InstanceClaim::Failed;
    }
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            error = ErrnoText(where + "/" + std::string(fileName));
            return InstanceClaim::Failed;
        }
        lock = std::move(file);
        return InstanceClaim::Held;
    }
    if (ftruncate(file.Get(), 0) != 0) {
        error = ErrnoText(where + "/" + std::string(fileName));
        return InstanceClaim::Failed;
    }
    lock = std::move(file);
    return InstanceClaim::Claimed;
}

/*
 * InstanceLock_WriteRecord --
 *	Writes "PID WINDOW\n" as the whole content of a claimed lock file.
 * Results:
 *	True when the record was written.
 * Side effects:
 *	Replaces the file's content.
 */
bool InstanceLock_WriteRecord(int lockFd, InstanceRecord record)
{
    char text[RECORD_MAX];
    int length = std::snprintf(text, sizeof text, "%ld 0x%lx\n", static_cast<long>(record.pid),
                               record.window);
    return ftruncate(lockFd, 0) == 0 && pwrite(lockFd, text, length, 0) == length;
}

/*
 * InstanceLock_ReadRecord --
 *	Reads the record of a lock file: a positive decimal pid, one space, a
 *	non-zero window id "0x" and hexadecimal digits, a newline, nothing
 *	more. A record being written, or anything else, is none.
 * Results:
 *	The record, or none.
 * Side effects:
 *	None.
 */
std::optional<InstanceRecord> InstanceLock_ReadRecord(int lockFd)
{
    char text[RECORD_MAX];
    ssize_t length = pread(lockFd, text, sizeof text, 0);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof text) || text[length - 1] != '\n') {
        return std::nullopt;
    }
    const char *end = text + length - 1;
    long pid = 0;
    auto [afterPid, pidError] = std::from_chars(text, end, pid);
    if (pidError != std::errc() || pid <= 0 || end - afterPid < 4 ||
        std::string_view(afterPid, 3) != " 0x") {
        return std::nullopt;
    }
    unsigned long window = 0;
    auto [afterWindow, windowError] = std::from_chars(afterPid + 3, end, window, 16);
    if (windowError != std::errc() || afterWindow != end || window == 0) {
        return std::nullopt;
    }
    return InstanceRecord{static_cast<pid_t>(pid), window};
}
