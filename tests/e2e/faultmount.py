"""Mounts faultfs.py (and tmpfs) for a test, and always unmounts again: when the test ends,
fails or is interrupted. A mount that cannot be made is a set-up error that says why.

Wine's server can keep a file or folder of the mount open after the program ends, which makes
the unmount fail as busy: every Wine process of the prefix is ended first.
"""

import json
import os
import subprocess
import time
from pathlib import Path

from wineenv import SetupError, output_since

FAULTFS = Path(__file__).resolve().parent / "faultfs.py"
# The Python that has Debian's python3-fusepy.
DEBIAN_PYTHON = "/usr/bin/python3"
MOUNT_TIMEOUT_S = 10
UNMOUNT_TRIES = 5


def is_mounted(path):
    target = os.fsencode(Path(path).resolve())
    with open("/proc/self/mountinfo", "rb") as f:
        # Field 5 is the mount point, with blanks written as octal escapes.
        return any(line.split()[4].replace(b"\\040", b" ") == target for line in f)


def _check_can_mount():
    """Raises SetupError naming what this machine lacks for a FUSE mount."""
    if os.geteuid() != 0:
        raise SetupError("mounting faultfs", "needs root: only root mounts FUSE and tmpfs here")
    if not os.path.exists("/dev/fuse"):
        raise SetupError("mounting faultfs", "no /dev/fuse: the kernel or container has no FUSE")
    probe = subprocess.run([DEBIAN_PYTHON, "-c", "import fusepy"], capture_output=True, text=True)
    if probe.returncode != 0:
        raise SetupError("mounting faultfs", f"{DEBIAN_PYTHON} cannot import fusepy "
                         f"(run scripts/install-deps.sh): {probe.stderr.strip()[-300:]}")


def unmount(path, env):
    """Unmounts `path` after ending the prefix's Wine processes; raises SetupError if it stays."""
    error = ""
    for _ in range(UNMOUNT_TRIES):
        if not is_mounted(path):
            return
        env.end_processes()
        done = subprocess.run(["umount", str(path)], capture_output=True, text=True)
        error = done.stderr.strip()
        time.sleep(0.2)
    if is_mounted(path):
        subprocess.run(["umount", "-l", str(path)], capture_output=True)
        raise SetupError(f"unmounting {path}", f"busy, detached lazily: {error}")


class FaultFS:
    """faultfs.py over `root`/backing at `root`/mnt; use as a context manager."""

    def __init__(self, root, env):
        self.root = Path(root).resolve()
        self.env = env
        self.backing = self.root / "backing"
        self.mnt = self.root / "mnt"
        self.control = self.root / "plan.json"
        self.record = self.root / "record.txt"
        self.log = self.root / "faultfs.log"
        self._process = None

    def __enter__(self):
        _check_can_mount()
        if self.mnt.exists() and is_mounted(self.mnt):
            unmount(self.mnt, self.env)  # left by a run that was killed outright
        for folder in (self.backing, self.mnt):
            folder.mkdir(parents=True, exist_ok=True)
        self.control.write_text("{}")
        with open(self.log, "wb") as out:
            self._process = subprocess.Popen(
                [DEBIAN_PYTHON, str(FAULTFS), str(self.backing), str(self.mnt),
                 str(self.control), str(self.record)],
                stdin=subprocess.DEVNULL, stdout=out, stderr=out, start_new_session=True)
        deadline = time.monotonic() + MOUNT_TIMEOUT_S
        while not is_mounted(self.mnt):
            if self._process.poll() is not None or time.monotonic() > deadline:
                self.__exit__()
                raise SetupError("mounting faultfs", output_since(self.log, 0) or
                                 f"not mounted after {MOUNT_TIMEOUT_S} s")
            time.sleep(0.05)
        self.plan({})
        return self

    def __exit__(self, *exc):
        try:
            unmount(self.mnt, self.env)
        finally:
            if self._process and self._process.poll() is None:
                try:
                    self._process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self._process.kill()
                    self._process.wait()

    def plan(self, plan):
        """Starts `plan` (see faultfs.py): counts and the record begin afresh."""
        self.control.write_text(json.dumps(plan))
        try:
            os.stat(self.mnt / ".faultfs-reload")
        except FileNotFoundError:
            return
        raise SetupError("faultfs plan", "the reload name was found: is faultfs mounted?")

    def operations(self):
        """The record since the last plan: (kind, path, count, extra) per operation."""
        return [tuple(line.split("\t")) for line in self.record.read_text().splitlines()]


class Tmpfs:
    """A tmpfs of `size` (for example "64k") at `path`; use as a context manager."""

    def __init__(self, path, env, size):
        self.path = Path(path).resolve()
        self.env = env
        self.size = size

    def __enter__(self):
        _check_can_mount()
        self.path.mkdir(parents=True, exist_ok=True)
        if is_mounted(self.path):
            unmount(self.path, self.env)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.size}", "tmpfs",
                               str(self.path)], capture_output=True, text=True)
        if done.returncode != 0:
            raise SetupError("mounting tmpfs", done.stderr.strip())
        return self

    def __exit__(self, *exc):
        unmount(self.path, self.env)

    def remount(self, mode):
        """mode "ro" or "rw"."""
        done = subprocess.run(["mount", "-o", f"remount,{mode}", str(self.path)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise SetupError(f"remounting tmpfs {mode}", done.stderr.strip())
