"""Whole-medium faults under the real exe: a package on a medium that fails to read from some
point of data\\pac\\bn.tvp on (faultfs), a game folder on a disk that is full and on one that
has turned read-only (tmpfs)."""

import contextlib
import os

import checks
from fault_sweep import DATA, fault_made, finish, planned
from scenarios import YES_YES_OK, Scenario
from texts import CONFIRM_DETECTED, CONFIRM_START, COPY_FAILED, PACKAGE_INCOMPLETE

# Room for the exe, the game and its saves; the disk-full run fills the rest.
TMPFS_SIZE = "1m"
# A bad spot in the main pack of the package: every read that reaches past it fails, since
# the kernel tries a single failed read again.
BAD_OFFSET = 16
COPIES_FAIL = (CONFIRM_DETECTED, CONFIRM_START, COPY_FAILED)


def _checked(h, sc, outcome, problems=()):
    return outcome.seconds, list(problems) + checks.problems(sc, outcome, h.folders)


def failing_medium(h, fs, tally):
    """The package box before any question, and nothing changed."""
    sc = Scenario("failing-medium", (PACKAGE_INCOMPLETE,))
    record = []
    plan = {"fault": {"kind": "read", "path": DATA + "/pac/bn.tvp", "nth": 1, "onward": True,
                      "error": "EIO", "from_offset": BAD_OFFSET}}
    outcome = h.run(sc, during=planned(fs, plan, record))
    made = [] if fault_made(record) else ["no read of the package failed"]
    tally.report(sc.name, *_checked(h, sc, outcome, made))


def _fill(folder):
    """Fills the file system of `folder` to the last block with a file outside the game;
    returns the blocks left free."""
    with open(folder / "filler", "wb", buffering=0) as f:
        with contextlib.suppress(OSError):
            while True:
                f.write(b"\0" * 4096)
    return os.statvfs(folder).f_bavail


def disk_full(h, disk, tally):
    """Not one temporary fits (each file needs a block): every copy fails with the disk's own
    error, the old files stay whole, no temporary stays, the saves go, the failure report
    shows; once there is room again, a rerun finishes the update."""
    sc = Scenario("disk-full", COPIES_FAIL, YES_YES_OK, saves_deleted=True)
    free = []
    outcome = h.run(sc, arrange=lambda machine: free.append(_fill(machine.place)))
    full = [] if free[0] == 0 else [f"the disk was not full: {free[0]} blocks free"]
    tally.report(sc.name, *_checked(h, sc, outcome, full))
    (disk.path / "filler").unlink()
    tally.report(sc.name + "-rerun", *finish(h, sc.name))


def read_only(h, disk, tally):
    """Every copy fails cleanly and no save can be deleted: nothing changes."""
    sc = Scenario("read-only", COPIES_FAIL, YES_YES_OK)
    try:
        outcome = h.run(sc, arrange=lambda machine: disk.remount("ro"))
    finally:
        disk.remount("rw")
    tally.report(sc.name, *_checked(h, sc, outcome))
