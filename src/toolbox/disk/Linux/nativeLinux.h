/*
 * nativeLinux.h --
 *
 *	The platform operations of disk shrinking on Linux, our development
 *	platform: the mount table from /proc/self/mountinfo, given in
 *	FreeBSD's vocabulary so that the common classification applies
 *	unchanged, with the device number of each file system as its
 *	identity, and file-system statistics from fstatvfs. The module defines
 *	the five platform operations of NativePlatform.h (Native_ReadMountTable,
 *	Native_StatFs, Native_IsMountedAt, Native_EndWatch, Native_WriteBehind)
 *	and the four helpers below, the parts that need no kernel, declared
 *	here for tests; nothing else.
 */

#ifndef ORLITH_TOOLBOX_NATIVELINUX_H
#define ORLITH_TOOLBOX_NATIVELINUX_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/disk/NativePlatform.h"

/*
 * NativeLinux_Unescape --
 *	Decodes the octal escapes (\040 for a blank, \011, \012, \134) with
 *	which the kernel writes a field of the mount table.
 */
std::string NativeLinux_Unescape(std::string_view field);

/*
 * NativeLinux_TypeName --
 *	The mount-table type name (FreeBSD's) for a Linux file-system type:
 *	"ext2fs", "msdos", "ntfs", "ufs", "procfs", "swap", "fusefs.fusefat",
 *	or the Linux name itself for every other type.
 */
std::string NativeLinux_TypeName(std::string_view linuxType);

/*
 * NativeLinux_IsRemote --
 *	Whether a Linux file-system type is a network file system.
 */
bool NativeLinux_IsRemote(std::string_view linuxType);

/*
 * NativeLinux_ParseMountInfo --
 *	Reads the text of /proc/self/mountinfo, one entry per well-formed
 *	line, with the line's device number as the entry's identity. A plain
 *	"fuseblk" is ntfs when ntfs3g answers true for its source (the
 *	device that ntfs-3g serves), otherwise of unknown type.
 * Results:
 *	The entries in the table's order.
 */
std::vector<MountEntry>
NativeLinux_ParseMountInfo(std::string_view text,
                           const std::function<bool(std::string_view)> &ntfs3g);

#endif
