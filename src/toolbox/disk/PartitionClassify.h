/*
 * PartitionClassify.h --
 *
 *	The file-system type vocabulary of disk shrinking and the rules that
 *	decide, from a mount-table entry alone, whether a partition can be
 *	prepared for shrinking. Plain data, no platform call: any source of
 *	(flags, type name, mount point) triples can feed it.
 */

#ifndef ORLITH_TOOLBOX_PARTITIONCLASSIFY_H
#define ORLITH_TOOLBOX_PARTITIONCLASSIFY_H

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "toolbox/disk/Partition.h"

/* The reason texts; a wipable partition has the empty one. */
extern const char PARTITION_REASON_WIPABLE[];
extern const char PARTITION_REASON_READONLY[];
extern const char PARTITION_REASON_REMOTE[];
extern const char PARTITION_REASON_SWAP[];
extern const char PARTITION_REASON_PROC[];
extern const char PARTITION_REASON_UNKNOWN[];
extern const char PARTITION_REASON_FUSEFAT[];
extern const char PARTITION_REASON_LONG[];
extern const char PARTITION_REASON_COVERED[];
extern const char PARTITION_REASON_ZFS[];
extern const char PARTITION_REASON_VIEW[];
extern const char PARTITION_REASON_MEMORY[];
extern const char PARTITION_REASON_VIRTUAL[];

/* What the rules say about one entry. */
struct PartitionClass {
    const char *reason; /* one of the texts above */
    int32_t type;       /* a PartitionType when reason is empty, else -1 */
};

/* What the rules say about one mount-table entry. */
PartitionClass Partition_Classify(uint64_t flags, std::string_view typeName);

/* The name scripts see for a type code. */
const char *Partition_TypeName(int32_t type);

/* Makes the classified partition list of a mount table. */
std::unique_ptr<PartitionList> Partition_BuildList(const std::vector<MountEntry> &entries);

#endif
