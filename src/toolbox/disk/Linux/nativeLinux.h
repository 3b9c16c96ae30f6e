/*
 * nativeLinux.h --
 *
 *	The platform operations of disk shrinking on Linux, our development
 *	platform: the mount table from /proc/self/mountinfo, given in
 *	FreeBSD's vocabulary so that the common classification applies
 *	unchanged, with the device number of each file system as its
 *	identity and its tree of mounts telling which mounts others cover, and
 *	file-system statistics from fstatvfs. The module defines the platform
 *	operations of NativePlatform.h (Native_ReadMountTable, the mount
 *	stamp's Native_StampMountTable, Native_MountTableChanged and
 *	Native_EndStamp, Native_StatFs, Native_IsMountedAt, Native_EndWatch,
 *	Native_WriteBehind) and the four helpers below, the parts that need
 *	no kernel, declared here for tests; nothing else.
 */

#ifndef ORLITH_TOOLBOX_NATIVELINUX_H
#define ORLITH_TOOLBOX_NATIVELINUX_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/disk/NativePlatform.h"

/* Decodes the octal escapes of a field of the mount table. */
std::string NativeLinux_Unescape(std::string_view field);

/* The mount-table type name (FreeBSD's) for a Linux file-system type. */
std::string NativeLinux_TypeName(std::string_view linuxType);

/* Whether a Linux file-system type is a network file system. */
bool NativeLinux_IsRemote(std::string_view linuxType);

/* The entries of a text of /proc/self/mountinfo. */
std::vector<MountEntry>
NativeLinux_ParseMountInfo(std::string_view text,
                           const std::function<bool(std::string_view)> &ntfs3g);

#endif
