/*
 * InstanceLock.h --
 *
 *	The lock that keeps one toolbox per user and X display. The running
 *	toolbox holds an exclusive flock on a file in a folder only its user
 *	can write: $XDG_RUNTIME_DIR when that is a folder of the effective
 *	user that neither group nor others may write, else /tmp/orlith-UID,
 *	which it makes (mode 0700) and refuses unless it is a real folder of
 *	the user with exactly that mode. The kernel drops the lock when the
 *	holder ends, however it ends, so a start right after an end always
 *	gets it; no name another program may register plays a part.
 *
 *	The file also holds the holder's record, "PID WINDOW" (the window in
 *	hexadecimal), with which a second start finds the window to bring
 *	forward (SingleInstance.h). The record is only a hint: the second
 *	start checks the window before it sends anything.
 *
 *	Every descriptor is opened close-on-exec, so programs the toolbox
 *	starts (a browser) neither inherit nor keep the lock. This module
 *	knows neither Tcl nor X.
 */

#ifndef ORLITH_TOOLBOX_APP_INSTANCELOCK_H
#define ORLITH_TOOLBOX_APP_INSTANCELOCK_H

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "host/HostSocket.h"

/* Where a start looks for the lock's folder: the runtime folder named by
 * the environment (null or empty for none), then the fallback, made when
 * it is missing. */
struct InstanceFolders {
    const char *runtimeDir;
    std::string fallback;
};

/* Outcome of a claim: this process holds the lock, another one does, or
 * no lock could be made (the error says why). */
enum class InstanceClaim { Claimed, Held, Failed };

/* What a holder has written into the lock file. */
struct InstanceRecord {
    pid_t pid;
    unsigned long window;
};

/* The folders of the effective user: $XDG_RUNTIME_DIR, /tmp/orlith-UID. */
InstanceFolders InstanceLock_UserFolders();

/* The lock file's name for an X display: the screen number dropped,
 * characters outside [A-Za-z0-9._-] replaced by '_'. */
std::string InstanceLock_FileName(std::string_view display);

/* Opens the lock file of fileName in the first acceptable folder and
 * tries to take the lock without waiting. On Claimed and Held, lock holds
 * the open file; a Claimed lock's old record is cleared. */
InstanceClaim InstanceLock_Claim(const InstanceFolders &folders, std::string_view fileName,
                                 UniqueFd &lock, std::string &error);

/* Replaces the record in a claimed lock file. */
bool InstanceLock_WriteRecord(int lockFd, InstanceRecord record);

/* The record in a lock file; none when it is empty or not well formed. */
std::optional<InstanceRecord> InstanceLock_ReadRecord(int lockFd);

#endif
