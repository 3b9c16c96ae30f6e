/*
 * sys/mount.h (ours) --
 *
 *	A stand-in for FreeBSD's <sys/mount.h> so that nativeBSD builds and
 *	runs on our Linux machines. It declares only what the module uses,
 *	under the names and with the types and values that FreeBSD documents,
 *	and is written here from that documentation; the functions are ours
 *	too (FakeMountTable.cpp) and read a table that a test fills.
 *
 *	The functions have C++ linkage on purpose, so that they can never be
 *	mistaken for the C library's Linux statfs.
 */

#ifndef ORLITH_TESTS_FAKE_FREEBSD_SYS_MOUNT_H
#define ORLITH_TESTS_FAKE_FREEBSD_SYS_MOUNT_H

#include <cstdint>

#define MFSNAMELEN 16 /* type name, terminating zero included */
#define MNAMELEN 1024 /* mount-on and mount-from names */

#define MNT_RDONLY 0x0000000000000001ULL
#define MNT_LOCAL 0x0000000000001000ULL

#define MNT_WAIT 1
#define MNT_NOWAIT 2

/* FreeBSD's fsid_t is this struct; the name fsid_t itself is taken by the
 * Linux headers under which the stand-in is built. */
struct fsid {
    int32_t val[2];
};

struct statfs {
    uint32_t f_version;
    uint32_t f_type;
    uint64_t f_flags;
    uint64_t f_bsize;
    uint64_t f_iosize;
    uint64_t f_blocks;
    uint64_t f_bfree;
    int64_t f_bavail;
    uint64_t f_files;
    int64_t f_ffree;
    struct fsid f_fsid;
    char f_fstypename[MFSNAMELEN];
    char f_mntfromname[MNAMELEN];
    char f_mntonname[MNAMELEN];
};

int getmntinfo(struct statfs **mntbufp, int mode);
int statfs(const char *path, struct statfs *buf);
int fstatfs(int fd, struct statfs *buf);

#endif
