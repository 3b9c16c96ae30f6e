/*
 * nativeLinux.h --
 *
 *	The platform operations of disk shrinking on Linux, our development
 *	platform: the mount table from /proc/self/mounts, given in FreeBSD's
 *	vocabulary so that the common classification applies unchanged, and
 *	file-system statistics from statvfs. Native_ReadMountTable and
 *	Native_StatFs (Partition.h) are defined here; the helpers below are
 *	the parts that need no kernel, for tests.
 */

#ifndef ORLITH_TOOLBOX_NATIVELINUX_H
#define ORLITH_TOOLBOX_NATIVELINUX_H

#include <string>
#include <string_view>
#include <vector>

#include "toolbox/common/Partition.h"

/*
 * NativeLinux_Unescape --
 *	Decodes the octal escapes (\040 for a blank, \011, \012, \134) with
 *	which the kernel writes a field of the mount table.
 */
std::string NativeLinux_Unescape(std::string_view field);

/*
 * NativeLinux_TypeName --
 *	The mount-table type name (FreeBSD's) for a Linux file-system type:
 *	"ext2fs", "msdos", "ntfs", "ufs", "procfs", "swap", or the Linux name
 *	itself for every other type.
 */
std::string NativeLinux_TypeName(std::string_view linuxType);

/*
 * NativeLinux_IsRemote --
 *	Whether a Linux file-system type is a network file system.
 */
bool NativeLinux_IsRemote(std::string_view linuxType);

/*
 * NativeLinux_ParseMounts --
 *	Reads the text of /proc/self/mounts, one entry per well-formed line.
 * Results:
 *	The entries in the table's order.
 */
std::vector<MountEntry> NativeLinux_ParseMounts(std::string_view text);

#endif
