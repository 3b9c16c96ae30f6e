#!/usr/bin/python3
# fakefs.py [--size MIB] [--constant] [--delay MS] [--device DEV] MOUNTPOINT --
#
#	A FUSE file system for the wiper tests that keeps no data: it counts
#	the bytes written into each file and reports the size less those
#	bytes as free, so that a wipe of it runs as on a disk, quickly. A file
#	unlinked while open is renamed by FUSE to a hidden name and freed when
#	it is released, as always.
#
#	--constant   reports the same free space whatever was written, as a
#	             compressing file system does with zeros
#	--delay MS   answers each write only after MS milliseconds
#	--device DEV mounts as "fuseblk" on the block device DEV with the
#	             subtype "ntfs", which the partition list takes for an
#	             ntfs-3g mount (and FUSE then releases files synchronously,
#	             as with ntfs-3g)
#
#	The test stops it (kill -STOP) to play a daemon that does not answer.
#	Runs in the foreground until unmounted.

import argparse
import errno
import stat
import threading
import time

import fusepy


class FakeFs(fusepy.Operations):
    def __init__(self, size, constant, delay):
        self.size = size
        self.constant = constant
        self.delay = delay
        self.files = {}  # path -> bytes written
        self.mutex = threading.Lock()

    def getattr(self, path, fh=None):
        now = time.time()
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o777, st_nlink=2, st_ctime=now,
                        st_mtime=now, st_atime=now)
        with self.mutex:
            if path in self.files:
                return dict(st_mode=stat.S_IFREG | 0o600, st_nlink=1,
                            st_size=self.files[path], st_ctime=now, st_mtime=now,
                            st_atime=now)
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        with self.mutex:
            return [".", ".."] + [name[1:] for name in self.files]

    def create(self, path, mode, fi=None):
        with self.mutex:
            if path in self.files:
                raise fusepy.FuseOSError(errno.EEXIST)
            self.files[path] = 0
        return 0

    def open(self, path, flags):
        with self.mutex:
            if path not in self.files:
                raise fusepy.FuseOSError(errno.ENOENT)
        return 0

    def unlink(self, path):
        with self.mutex:
            self.files.pop(path, None)

    def rename(self, old, new):
        with self.mutex:
            if old not in self.files:
                raise fusepy.FuseOSError(errno.ENOENT)
            self.files[new] = self.files.pop(old)

    def write(self, path, data, offset, fh):
        if self.delay:
            time.sleep(self.delay / 1000.0)
        with self.mutex:
            if path in self.files:
                self.files[path] = max(self.files[path], offset + len(data))
        return len(data)

    def truncate(self, path, length, fh=None):
        with self.mutex:
            if path in self.files:
                self.files[path] = length

    def fsync(self, path, datasync, fh):
        return 0

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return 0

    def statfs(self, path):
        block = 4096
        blocks = self.size // block
        with self.mutex:
            used = 0 if self.constant else sum(self.files.values())
        free = max(0, blocks - (used + block - 1) // block)
        return dict(f_bsize=block, f_frsize=block, f_blocks=blocks, f_bfree=free,
                    f_bavail=free, f_files=1000, f_ffree=1000, f_namemax=255)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=1024, help="MiB")
    parser.add_argument("--constant", action="store_true")
    parser.add_argument("--delay", type=int, default=0, help="ms a write")
    parser.add_argument("--device")
    parser.add_argument("mountpoint")
    args = parser.parse_args()
    options = dict(foreground=True, allow_other=True, nothreads=False)
    if args.device:
        options.update(blkdev=True, fsname=args.device, subtype="ntfs")
    else:
        options.update(fsname="fakefs", subtype="fakefs")
    fusepy.FUSE(FakeFs(args.size << 20, args.constant, args.delay), args.mountpoint,
                **options)


if __name__ == "__main__":
    main()
