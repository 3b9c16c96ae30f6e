/*
 * Partition.h --
 *
 *	The partition list of disk shrinking: one record per mounted file
 *	system, classified as wipable or not. The classification
 *	(PartitionClassify.h) and the commands (PartitionCommands.h) are common code;
 *	the mount table and the identities come from the platform module
 *	(NativePlatform.h).
 *
 *	Ownership: a list owns its records; the records never move once the
 *	list is built. A wiper state copies what it needs of a record (the
 *	mount point and the identity of the file system), and closing a list
 *	cancels the wiper states made from its records.
 */

#ifndef ORLITH_TOOLBOX_PARTITION_H
#define ORLITH_TOOLBOX_PARTITION_H

#include <cstdint>
#include <vector>

#include "toolbox/disk/NativePlatform.h"

/* File-system type codes of wipable partitions. */
enum PartitionType : int32_t {
    PARTITION_TYPE_EXT2 = 0,
    PARTITION_TYPE_EXT3 = 1,
    PARTITION_TYPE_REISERFS = 2,
    PARTITION_TYPE_NTFS = 3,
    PARTITION_TYPE_FAT = 4,
    PARTITION_TYPE_UFS = 5,
};

struct PartitionList;

/* One mounted file system. */
struct Partition {
    char mountPoint[NATIVE_MAX_PATH]; /* zero-terminated */
    const char *reason;               /* constant text; "" when wipable */
    int32_t type;                     /* a PartitionType; meaningful only when wipable */
    NativeFsIdentity identity;        /* the file system mounted there when listed */
    const PartitionList *owner;       /* the list that holds the record */
};

/* One Partition_Open: the records in mount-table order. */
struct PartitionList {
    std::vector<Partition> items;
};

#endif
