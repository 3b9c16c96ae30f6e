/*
 * FakeMountTable.h --
 *
 *	The mount table behind our stand-in getmntinfo and statfs: a test
 *	fills it, runs nativeBSD, and reads what the module asked for.
 */

#ifndef ORLITH_TESTS_FAKEMOUNTTABLE_H
#define ORLITH_TESTS_FAKEMOUNTTABLE_H

#include <cstddef>
#include <map>
#include <sys/mount.h>
#include <vector>

struct FakeMountTable {
    /* The records getmntinfo hands out; statfs answers the record whose
     * f_mntonname equals its path, and fails for any other path. */
    std::vector<struct statfs> records;
    /* The count getmntinfo answers; -1: the number of records. */
    int count = -1;
    /* The mode of the last getmntinfo call, 0 before any. */
    int lastMode = 0;
    /* What fstatfs answers for a descriptor: the record of that index;
     * any other descriptor fails. */
    std::map<int, size_t> descriptors;
    /* Whether the caller may see file-system ids. Without
     * PRIV_VFS_GENERATION (every user but root) FreeBSD answers f_fsid
     * zero from getmntinfo, statfs and fstatfs; so do these, unless a test
     * plays root. */
    bool privileged = false;
    /* The copy that getmntinfo hands out, as the library keeps its own. */
    std::vector<struct statfs> handedOut;
};

/* The one table, emptied by FakeMountTable_Reset. */
FakeMountTable &FakeMountTable_Get();
void FakeMountTable_Reset();

/* A record with the given flags, type name, mount point and source, the
 * other fields filled with a pattern that no test expects to read. */
struct statfs FakeMountTable_Record(uint64_t flags, const char *typeName, const char *mountPoint,
                                    const char *mountFrom = "/dev/fake");

#endif
