/*
 * nativeBSD.h --
 *
 *	The platform operations of disk shrinking on FreeBSD, the guest's
 *	system: the mount table through getmntinfo and file-system statistics
 *	through statfs. The module defines Native_ReadMountTable and
 *	Native_StatFs of Partition.h and nothing else.
 *
 *	getmntinfo hands out an array that belongs to the system library; it
 *	is read at once and never kept.
 */

#ifndef ORLITH_TOOLBOX_NATIVEBSD_H
#define ORLITH_TOOLBOX_NATIVEBSD_H

#include "toolbox/common/Partition.h"

#endif
