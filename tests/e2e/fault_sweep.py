"""The fault sweep: a full update over faultfs is recorded once, then run again with one fault
at a time at the recorded operations, and a run without faults must finish the update from
each unfinished state that a fault left.

Each run is held to the one outcome the procedure allows for its fault, read off where the
fault falls in the recorded update:
- before the questions: the stop that the failed check shows (the settings box, the main pack
  box, the package box), and nothing changed;
- in the copy of a file: the failure report, that file old and the other two new, the saves
  gone;
- in the listing of the save folder: the success box with every save left (a folder that
  cannot be read lists nothing);
- in the deletion of a save: the success box with that save left.
Everything else must be as before: no temporary left, no file torn or missing.
"""

import contextlib
import dataclasses
import time
from dataclasses import dataclass

import checks
import wineenv
from installation import SAVES_DELETED, UPDATED_FILES
from scenarios import INSTALL_DIR, PACKAGE_DIR, UPDATED, YES_YES_OK, Scenario
from texts import CONFIRM_DETECTED, CONFIRM_START, COPY_FAILED, GAME_MAY_BE_RUNNING
from texts import PACKAGE_INCOMPLETE, SETTINGS_MISSING


def fs_path(windows_path):
    """Where a path under C:\\ lies on the mount (see mounted_machine)."""
    return "/" + windows_path[3:].replace("\\", "/").rstrip("/")


GAME = fs_path(INSTALL_DIR)
DATA = fs_path(PACKAGE_DIR + "data")
SAVES = GAME + "/save"
# The updater's own operations lie under these; the rest of the package folder is Wine
# starting the exe.
SCOPE = ("/" + GAME.split("/")[1], DATA)

# The error each kind fails with, as a failing disk gives it. An access denied on a rename is
# retried by the updater, so a rename fails a second time with EIO.
ERROR_OF = {"read": "EIO", "write": "ENOSPC", "create": "ENOSPC", "open": "EACCES",
            "fsync": "EIO", "rename": "EACCES", "unlink": "EROFS", "opendir": "EIO",
            "readdir": "EIO", "utimens": "EROFS", "chmod": "EROFS", "setxattr": "ENOSPC",
            "truncate": "EIO", "mkdir": "ENOSPC", "rmdir": "EIO", "removexattr": "EIO"}
MORE_ERRORS = {"rename": ("EIO",)}


def in_scope(path):
    return any(path == top or path.startswith(top + "/") for top in SCOPE)


@dataclass(frozen=True)
class Fault:
    kind: str
    path: str
    nth: int
    error: str
    # A single failed read is retried by the kernel: a read fails from the Nth on, as a bad
    # spot on a disk does.
    onward: bool = False

    @property
    def name(self):
        return f"{self.kind}-{self.error}-{self.path.strip('/').replace('/', '-')}-{self.nth}"

    def plan(self):
        return {"fault": {"kind": self.kind, "path": self.path, "nth": self.nth,
                          "onward": self.onward, "error": self.error}}


def full_update(name, **row):
    """The whole update: both questions, the three files replaced, the saves deleted."""
    return Scenario(name, UPDATED, YES_YES_OK, replaced=UPDATED_FILES, saves_deleted=True, **row)


def _segments(ops):
    """The part of the update each recorded operation belongs to: ("pre",), ("copy", file),
    ("listing",) or ("delete", save name), by index."""
    starts = [(next(i for i, op in enumerate(ops)
                    if op[:3] == ("open", DATA + "/" + name.replace("\\", "/"), "2")),
               ("copy", name)) for name in UPDATED_FILES]
    listing = next(i for i, op in enumerate(ops) if i > starts[-1][0] and op[1] == SAVES)
    starts.append((listing, ("listing",)))
    previous = next(i for i, op in enumerate(ops) if op[:2] == ("readdir", SAVES))
    for i, op in enumerate(ops):
        if op[0] == "unlink" and op[1].startswith(SAVES + "/"):
            starts.append((previous + 1, ("delete", op[1].rsplit("/", 1)[1])))
            previous = i
    parts = []
    for i in range(len(ops)):
        parts.append(max(((s, p) for s, p in starts if s <= i), default=(0, ("pre",)))[1])
    return parts


def _is_temporary(path):
    name = path.rsplit("/", 1)[1]
    return name.startswith("~") and name.endswith(".tmp")


def expected(fault, part):
    """The outcome the procedure allows when `fault` falls in `part` of the update."""
    name = fault.name
    if fault.error == "short":
        # A short write is completed below the updater. The kernel takes a short read for the
        # end of the file, and the updater's next read goes on from there: nothing is lost.
        return full_update(name)
    if fault.error == "EACCES" and _is_temporary(fault.path):
        # The rename that publishes a temporary (and its open of it) is tried again when
        # access is denied, as when a scanner holds the new file for a moment.
        return full_update(name)
    if part[0] == "pre":
        if fault.path == GAME + "/tvcfg.dat":
            if fault.kind == "read":
                # What cannot be read counts as zero: mode 0, the mode this layout has.
                return full_update(name)
            return Scenario(name, (SETTINGS_MISSING,))
        if fault.path == GAME + "/pac/bn.tvp":
            return Scenario(name, (GAME_MAY_BE_RUNNING,))
        return Scenario(name, (PACKAGE_INCOMPLETE,))
    if part[0] == "copy":
        return Scenario(name, (CONFIRM_DETECTED, CONFIRM_START, COPY_FAILED), YES_YES_OK,
                        replaced=tuple(f for f in UPDATED_FILES if f != part[1]),
                        saves_deleted=True)
    if part[0] == "listing":
        return full_update(name, saves_kept=SAVES_DELETED)
    return full_update(name, saves_kept=(part[1],))


def allowed(fault, part):
    """The outcomes a run may have: the expected one; for a folder read that Wine does for its
    own look-ups of names, and may repeat, also that of a run without the fault (the listing
    of the save folder is the updater's own, and must fail)."""
    outcome = expected(fault, part)
    if fault.kind in ("opendir", "readdir") and part != ("listing",):
        return [outcome, full_update(fault.name)]
    return [outcome]


def fault_points(ops):
    """(Fault, allowed outcomes) for the recorded operations `ops`, grouped: the first call
    of each kind on each path within each part of the update (Wine repeats look-ups of a
    folder several times in a row); of the save deletions the first two whole (the second
    looks the save folder up again), of the others only the deletion itself; short reads of
    the package's check and short writes of the temporaries."""
    seen, out = set(), []
    for op, part in zip(ops, _segments(ops)):
        kind, path, nth = op[0], op[1], int(op[2])
        if kind not in ERROR_OF or not in_scope(path) or (kind, path, part) in seen:
            continue
        if part[0] == "delete" and SAVES_DELETED.index(part[1]) > 1 and kind != "unlink":
            continue
        seen.add((kind, path, part))
        errors = (ERROR_OF[kind],) + MORE_ERRORS.get(kind, ())
        if kind == "write" or kind == "read" and part == ("pre",) and path.startswith(DATA):
            errors += ("short",)
        for error in errors:
            fault = Fault(kind, path, nth, error, onward=kind == "read" and error != "short")
            out.append((fault, allowed(fault, part)))
    return out


def fault_made(record):
    """Whether faultfs made the planned fault in a run whose operations are `record`."""
    return any(op[0] == "fault" for op in record)


def finish(h, name):
    """A run without faults on what the last run left, which must finish the update:
    (its seconds, its problems)."""
    sc = full_update(name + "-rerun")
    outcome = h.run(sc, fresh=False)
    return outcome.seconds, checks.problems(sc, outcome, h.folders)


@contextlib.contextmanager
def planned(fs, plan, record):
    """The plan for the run of the updater; `record` receives what faultfs recorded."""
    fs.plan(plan)
    try:
        yield
    finally:
        record[:] = fs.operations()
        fs.plan({})


def run(h, fs, tally):
    started = time.monotonic()
    clean = full_update("sweep-record")
    ops = []
    outcome = h.run(clean, during=planned(fs, {"record": True}, ops))
    problems = checks.problems(clean, outcome, h.folders)
    listing = outcome.run_dir / "operations.txt"
    listing.write_text("".join("\t".join(op) + "\n" for op in ops))
    try:
        points = fault_points(ops)
    except StopIteration:
        # The parts of the update are found by the package's second opens and the save
        # folder's listing; without them no fault can be placed.
        problems.append("the recorded update lacks a copy or the save listing: see "
                        + wineenv.shown(listing))
    tally.report(clean.name, outcome.seconds, problems)
    if problems:
        return
    runs, finished = 1, set()
    for fault, outcomes in points:
        record = []
        outcome = h.run(outcomes[0], during=planned(fs, fault.plan(), record))
        runs += 1
        found = [checks.problems(sc, outcome, h.folders) for sc in outcomes]
        problems = min(found, key=len) if all(found) else []
        if not fault_made(record):
            problems.append(f"the fault was never made: {fault}")
        # The run left the update unfinished: a run without faults must finish it. The checks
        # above pin the bytes of all the run may touch, and the faults of one part leave the
        # same files: each such state is finished once, after the first fault that left it.
        left = [dataclasses.replace(sc, name="") for sc, p in zip(outcomes, found)
                if not p and set(sc.replaced) != set(UPDATED_FILES)]
        if left and not problems and left[0] not in finished:
            finished.add(left[0])
            runs += 1
            problems += ["after a run without faults: " + p for p in finish(h, fault.name)[1]]
        # A fault that Wine's own look-up got past is shown as such.
        absorbed = " (got past)" if found[0] and not problems else ""
        tally.report(f"sweep {fault.name}{absorbed}", time.monotonic() - started, problems)
        started = time.monotonic()
    print(f"sweep: {len(points)} faults at {len(ops)} recorded operations, {runs} runs")
