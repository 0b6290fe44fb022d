#!/usr/bin/python3
"""A FUSE file system that passes a folder through, extended attributes included (Wine keeps
DOS attributes in them), records each operation and fails one chosen operation on purpose.

    /usr/bin/python3 tests/e2e/faultfs.py BACKING MOUNTPOINT CONTROL RECORD

Runs in the foreground until unmounted. It needs Debian's python3-fusepy, hence Debian's
Python. The plan is read from CONTROL (JSON) whenever someone looks up the name RELOAD at the
root; that also resets the counts and starts RECORD afresh. A plan:

    {"record": true,
     "fault": {"kind": "read", "path": "/a/b", "nth": 3, "onward": false,
               "error": "EIO"}}

fails the 3rd read (counted from 1) of /a/b or of anything under it, or every read from the 3rd
on with "onward"; "error" is EIO, ENOSPC, EACCES, EROFS, or "short" for a read or write that
moves half the bytes asked; with "from_offset" only reads that reach past that byte fail. A
rename counts under its old name. A plan may also slow reads down, as a slow or waking
medium would:

    {"delay": {"path": "/a", "ms": 300, "stall_nth": 2, "stall_ms": 3000}}

makes each read of /a or of anything under it take 300 ms more, and the 2nd of those reads
3000 ms instead. Every operation but look-ups, reads of attributes and
closes is recorded as one line: kind (the method's name below), path, the count of that kind
on that path, and for a rename the new name; each fault made, recorded or not, as "fault",
path, count, and kind and error.
"""

import errno
import json
import os
import sys
import time

import fusepy

RELOAD = "/.faultfs-reload"
ERRORS = {name: getattr(errno, name) for name in ("EIO", "ENOSPC", "EACCES", "EROFS")}
# A time given as UTIME_OMIT or UTIME_NOW comes with 0 seconds, so in nanoseconds it is the flag.
UTIME_NOW, UTIME_OMIT = (1 << 30) - 1, (1 << 30) - 2


class FaultFS(fusepy.Operations):
    use_ns = True  # file times in nanoseconds: the tests compare them exactly

    def __init__(self, backing, control, record):
        self.backing = os.path.realpath(backing)
        self.control = control
        self.record_path = record
        self.plan = {}
        self.counts = {}
        self.slowed = 0
        self.record = None

    # -- plan, counting and recording -------------------------------------------------------

    def _reload(self):
        with open(self.control) as f:
            self.plan = json.load(f)
        self.counts = {}
        self.slowed = 0
        if self.record:
            self.record.close()
        self.record = open(self.record_path, "w", buffering=1)

    def _op(self, kind, path, extra="", reach=None):
        """Counts and records one operation; raises its planned fault, or returns "short".
        `reach`: for a read, the byte count it reaches."""
        key = (kind, path)
        self.counts[key] = n = self.counts.get(key, 0) + 1
        if self.plan.get("record"):
            self.record.write(f"{kind}\t{path}\t{n}\t{extra}\n")
        fault = self.plan.get("fault")
        if not fault or fault["kind"] != kind or (reach or 0) <= fault.get("from_offset", -1):
            return None
        under = fault["path"]
        if path != under and not path.startswith(under.rstrip("/") + "/"):
            return None
        counted = sum(c for (k, p), c in self.counts.items()
                      if k == kind and (p == under or p.startswith(under.rstrip("/") + "/")))
        if counted < fault["nth"] or (counted > fault["nth"] and not fault.get("onward")):
            return None
        self.record.write(f"fault\t{path}\t{n}\t{kind} {fault['error']}\n")
        if fault["error"] == "short":
            return "short"
        raise OSError(ERRORS[fault["error"]], fault["error"])

    def _real(self, path):
        return self.backing + path

    # -- the passthrough --------------------------------------------------------------------

    def getattr(self, path, fh=None):
        if path == RELOAD:
            self._reload()
            raise OSError(errno.ENOENT, "reloaded")
        st = os.lstat(self._real(path)) if fh is None else os.fstat(fh)
        out = {key: getattr(st, key) for key in (
            "st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_ino", "st_blocks")}
        out.update(st_atime=st.st_atime_ns, st_mtime=st.st_mtime_ns, st_ctime=st.st_ctime_ns)
        return out

    def access(self, path, amode):
        if not os.access(self._real(path), amode):
            raise OSError(errno.EACCES, "access")

    def statfs(self, path):
        st = os.statvfs(self._real(path))
        return {key: getattr(st, key) for key in (
            "f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
            "f_favail", "f_flag", "f_namemax")}

    def opendir(self, path):
        self._op("opendir", path)
        return 0

    def readdir(self, path, fh):
        self._op("readdir", path)
        return [".", ".."] + os.listdir(self._real(path))

    def mkdir(self, path, mode):
        self._op("mkdir", path)
        os.mkdir(self._real(path), mode)

    def rmdir(self, path):
        self._op("rmdir", path)
        os.rmdir(self._real(path))

    def open(self, path, flags):
        self._op("open", path)
        return os.open(self._real(path), flags)

    def create(self, path, mode, fi=None):
        self._op("create", path)
        return os.open(self._real(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)

    def _slow_down(self, path):
        delay = self.plan.get("delay")
        if not delay:
            return
        under = delay["path"].rstrip("/")
        if path != under and not path.startswith(under + "/"):
            return
        self.slowed += 1
        stalled = self.slowed == delay.get("stall_nth")
        time.sleep((delay["stall_ms"] if stalled else delay["ms"]) / 1000)

    def read(self, path, size, offset, fh):
        self._slow_down(path)
        short = self._op("read", path, reach=offset + size)
        data = os.pread(fh, size, offset)
        return data[:len(data) // 2] if short else data

    def write(self, path, data, offset, fh):
        if self._op("write", path):
            data = data[:len(data) // 2]
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._op("truncate", path)
        if fh is None:
            os.truncate(self._real(path), length)
        else:
            os.ftruncate(fh, length)

    def fsync(self, path, datasync, fh):
        self._op("fsync", path)
        os.fsync(fh)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def rename(self, old, new):
        self._op("rename", old, new)
        os.rename(self._real(old), self._real(new))

    def unlink(self, path):
        self._op("unlink", path)
        os.unlink(self._real(path))

    def chmod(self, path, mode):
        self._op("chmod", path)
        os.chmod(self._real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._real(path), uid, gid)

    def utimens(self, path, times=None):
        self._op("utimens", path)
        real = self._real(path)
        if times:
            st = os.lstat(real)
            now = time.time_ns()
            times = tuple({UTIME_OMIT: kept, UTIME_NOW: now}.get(t, t)
                          for t, kept in zip(times, (st.st_atime_ns, st.st_mtime_ns)))
        os.utime(real, ns=times) if times else os.utime(real)

    def getxattr(self, path, name, position=0):
        return os.getxattr(self._real(path), name)

    def listxattr(self, path):
        return os.listxattr(self._real(path))

    def setxattr(self, path, name, value, options, position=0):
        self._op("setxattr", path)
        os.setxattr(self._real(path), name, value, options)

    def removexattr(self, path, name):
        self._op("removexattr", path)
        os.removexattr(self._real(path), name)


class _OperationsTakingOmit(fusepy.fuse_operations):
    """Without this flag libfuse 2 drops a change of one of the two times (futimens with
    UTIME_OMIT), which is how Wine sets a file's last-write time alone."""

    def __init__(self):
        super().__init__()
        self.flag_utime_omit_ok = 1


def main():
    fusepy.fuse_operations = _OperationsTakingOmit
    backing, mountpoint, control, record = sys.argv[1:5]
    # One thread, so that the operations are counted in the order they come; no caching of
    # names or attributes, so that the files the tests lay out in BACKING show at once.
    fusepy.FUSE(FaultFS(backing, control, record), mountpoint, foreground=True, nothreads=True,
                fsname="faultfs", attr_timeout=0, entry_timeout=0, negative_timeout=0,
                big_writes=True)


if __name__ == "__main__":
    main()
