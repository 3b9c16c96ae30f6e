/*
 * FakeMountTable.cpp --
 *
 *	getmntinfo, statfs and fstatfs over a table that the test fills. getmntinfo,
 *	like FreeBSD's, answers 0 on failure and otherwise the count of an
 *	array that the caller only reads. Unless the table is privileged, the
 *	records come with a zero f_fsid, as FreeBSD gives them to a user.
 */

#include "FakeMountTable.h"

#include <algorithm>
#include <cstring>

namespace {

FakeMountTable fakeTable;

/* Fills a name field as the kernel does: the text, zero-padded, with no
 * terminating zero when the text fills the field. */
template <size_t N> void SetField(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

/* A record as the caller may see it. */
struct statfs Seen(const struct statfs &record)
{
    struct statfs seen = record;
    if (!fakeTable.privileged) {
        seen.f_fsid = {{0, 0}};
    }
    return seen;
}

} // namespace

FakeMountTable &FakeMountTable_Get()
{
    return fakeTable;
}

void FakeMountTable_Reset()
{
    fakeTable = FakeMountTable{};
}

struct statfs FakeMountTable_Record(uint64_t flags, const char *typeName, const char *mountPoint,
                                    const char *mountFrom)
{
    struct statfs record;
    std::memset(&record, 0xA5, sizeof record);
    record.f_flags = flags;
    SetField(record.f_fstypename, typeName);
    SetField(record.f_mntfromname, mountFrom);
    SetField(record.f_mntonname, mountPoint);
    return record;
}

int getmntinfo(struct statfs **mntbufp, int mode)
{
    fakeTable.lastMode = mode;
    int count = fakeTable.count >= 0 ? fakeTable.count : static_cast<int>(fakeTable.records.size());
    fakeTable.handedOut.clear();
    for (const struct statfs &record : fakeTable.records) {
        fakeTable.handedOut.push_back(Seen(record));
    }
    /* The pointer is set even on failure, so that only the count can tell
     * the caller that the call failed. */
    *mntbufp = fakeTable.handedOut.data();
    return count;
}

int statfs(const char *path, struct statfs *buf)
{
    for (const struct statfs &record : fakeTable.records) {
        if (std::strncmp(record.f_mntonname, path, sizeof record.f_mntonname) == 0) {
            *buf = Seen(record);
            return 0;
        }
    }
    return -1;
}

int fstatfs(int fd, struct statfs *buf)
{
    auto found = fakeTable.descriptors.find(fd);
    if (found == fakeTable.descriptors.end() || found->second >= fakeTable.records.size()) {
        return -1;
    }
    *buf = Seen(fakeTable.records[found->second]);
    return 0;
}
