#!/usr/bin/python3
# zerowrite.py MOUNTPOINT --
#
#	A broken FUSE file system for the wiper tests: files can be created,
#	opened and unlinked, but every write is answered with 0 bytes written
#	(direct I/O, so that the writer sees the 0). A file unlinked while
#	open is renamed by FUSE to a hidden name, as always. It reports 1 GiB free,
#	so that a wipe wants to write. Runs in the foreground until unmounted.

import errno
import stat
import sys
import time

import fusepy


class ZeroWrite(fusepy.Operations):
    def __init__(self):
        self.files = {}
        self.next = 1

    def getattr(self, path, fh=None):
        now = time.time()
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o777, st_nlink=2, st_ctime=now,
                        st_mtime=now, st_atime=now)
        if path in self.files:
            return dict(st_mode=stat.S_IFREG | 0o600, st_nlink=1, st_size=0,
                        st_ctime=now, st_mtime=now, st_atime=now)
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", ".."] + [name[1:] for name in self.files]

    def create(self, path, mode, fi=None):
        if path in self.files:
            raise fusepy.FuseOSError(errno.EEXIST)
        self.files[path] = self.next
        self.next += 1
        return self.files[path]

    def open(self, path, flags):
        if path not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        return self.files[path]

    def unlink(self, path):
        self.files.pop(path, None)

    def rename(self, old, new):
        if old not in self.files:
            raise fusepy.FuseOSError(errno.ENOENT)
        self.files[new] = self.files.pop(old)

    def write(self, path, data, offset, fh):
        return 0

    def truncate(self, path, length, fh=None):
        pass

    def statfs(self, path):
        return dict(f_bsize=4096, f_frsize=4096, f_blocks=262144, f_bfree=262144,
                    f_bavail=262144, f_files=1000, f_ffree=1000, f_namemax=255)


if __name__ == "__main__":
    fusepy.FUSE(ZeroWrite(), sys.argv[1], foreground=True, direct_io=True, allow_other=True,
                fsname="zerowrite", subtype="zerowrite")
