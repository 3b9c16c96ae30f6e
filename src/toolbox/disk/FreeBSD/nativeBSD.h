/*
 * nativeBSD.h --
 *
 *	The platform operations of disk shrinking on FreeBSD, the guest's
 *	system: the mount table through getmntinfo, with each file system's
 *	f_fsid, type and source as its identity, and file-system statistics
 *	and the mount of a pinned folder through fstatfs. The module defines
 *	the platform operations of NativePlatform.h (Native_ReadMountTable,
 *	the mount stamp's Native_StampMountTable, Native_MountTableChanged and
 *	Native_EndStamp, Native_StatFs, Native_IsMountedAt, Native_EndWatch,
 *	Native_WriteBehind) and nothing else.
 *
 *	getmntinfo hands out an array that belongs to the system library; it
 *	is read at once and never kept.
 */

#ifndef ORLITH_TOOLBOX_NATIVEBSD_H
#define ORLITH_TOOLBOX_NATIVEBSD_H

#include "toolbox/disk/NativePlatform.h"

#endif
