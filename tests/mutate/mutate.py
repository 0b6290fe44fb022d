#!/usr/bin/env python3
"""make mutate: plants each fault of tests/mutate/faults.txt, one at a time, into a copy of
the sources and runs the tests against it.

    python3 tests/mutate/mutate.py [--only 3,17] [--file app/installation.cpp] [--host-only]
                                   [--check-equivalents] [--work build/mutate]
    python3 tests/mutate/mutate.py --check-list    (part of make test: no entry is stale)

The sources are copied to WORK/src (the working tree is never changed), built once in
WORK/host by the host preset and, when a fault needs them, in WORK/host-asan and WORK/win32
by the host-asan and win32 presets. Per fault:

1. The entry's `find` text must occur exactly once in its file, else the entry is STALE (the
   list drifted from the code: update the entry).
2. Host layer: an incremental rebuild and ctest -j2, stopping at the first failing test (each
   test has its own timeout; the slow long-path table runs after the others). A failure kills
   the fault. A survivor is tried again in the sanitizer build (WORK/host-asan), where reads
   and writes past a buffer fail. Faults in platform/windows/ are not built on the host and go
   straight to the next layer; faults in platform/standin/ (the host's model of the platform)
   end here.
3. Wine layer, for faults in platform/windows/ and for host survivors: an incremental i686
   build, then tests/e2e/platform_tests.py, stack_guard_proof.py, dll_proof.py and run.py
   (the first failure kills). A fault that builds on neither side is INVALID (the entry
   itself is wrong).

Each fault prints KILLED (by which layer and test), SURVIVED, EQUIVALENT (not run: the list
gives the reason; --check-equivalents runs them too), STALE or INVALID. The score is killed
out of killed + survived. Exit code 0 only when nothing survived and nothing is stale.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEFAULT_LIST = REPO / "tests" / "mutate" / "faults.txt"
FIELDS = ("file", "find", "replace", "class", "why", "equivalent")
COPIED = ("CMakeLists.txt", "CMakePresets.json", "app", "game", "util", "sha256", "platform", "res",
          "tests", "cmake")
WINE_ONLY_PREFIX = "platform/windows/"
# The stand-in exists only in the host builds: the Wine layer cannot see a fault in it.
HOST_ONLY_PREFIX = "platform/standin/"
WINE_STEPS = (  # (name, script), cheapest first
    ("platform-tests", "tests/e2e/platform_tests.py"),
    ("stack-guard", "tests/e2e/stack_guard_proof.py"),
    ("dll-proof", "tests/e2e/dll_proof.py"),
    ("e2e", "tests/e2e/run.py"),
)
WINE_STEP_TIMEOUT_S = 900
# Run after the others: a fault that a quicker test kills does not wait for it.
SLOW_HOST_TESTS = "^long_path_test$"


@dataclass
class Fault:
    number: int
    line: int
    file: str
    find: str
    replace: str
    kind: str = ""
    why: str = ""
    equivalent: str = ""


def parse_list(path):
    """The entries of the list, numbered from 1 in the order written."""
    faults, block, start = [], {}, 0

    def close():
        if not block:
            return
        missing = [f for f in ("file", "find", "replace", "why") if f not in block]
        if missing:
            raise SystemExit(f"{path}:{start}: entry without {', '.join(missing)}")
        faults.append(Fault(len(faults) + 1, start, block["file"], block["find"],
                            block["replace"], block.get("class", ""), block["why"],
                            block.get("equivalent", "")))

    for number, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = raw.rstrip()
        if line.startswith("#"):
            continue
        if not line:
            close()
            block = {}
            continue
        name, sep, value = line.partition(":")
        if not sep or name not in FIELDS:
            raise SystemExit(f"{path}:{number}: expected one of {', '.join(FIELDS)}: {raw}")
        if not block:
            start = number
        # One space after the colon belongs to the syntax; the rest is the value, as written.
        block[name] = value[1:] if value.startswith(" ") else value
    close()
    return faults


def run(command, cwd=None, timeout=None, log=None):
    """Exit code of `command` (None after `timeout`), its output appended to `log`."""
    with open(log, "ab") if log else open(os.devnull, "wb") as out:
        try:
            return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return None


class Workspace:
    def __init__(self, work):
        self.work = Path(work).resolve()
        self.src = self.work / "src"
        self.host = self.work / "host"
        self.asan = self.work / "host-asan"
        self.asan_ready = False
        self.win32 = self.work / "win32"
        self.logs = self.work / "logs"
        self.wine_ready = False

    def copy_sources(self):
        """The sources into WORK/src; a file whose bytes are unchanged keeps its time, so the
        builds of an earlier run stay incremental, and a changed one is rebuilt."""
        wanted = set()
        for name in COPIED:
            top = REPO / name
            for path in [top] if top.is_file() else sorted(top.rglob("*")):
                if not path.is_file() or "__pycache__" in path.parts:
                    continue
                relative = path.relative_to(REPO)
                wanted.add(relative)
                copy = self.src / relative
                if not copy.exists() or copy.read_bytes() != path.read_bytes():
                    copy.parent.mkdir(parents=True, exist_ok=True)
                    # A new time, never the source's: a copy left with a planted fault by an
                    # interrupted run is older than the objects built from it.
                    shutil.copyfile(path, copy)
        for copy in sorted(self.src.rglob("*"), reverse=True) if self.src.exists() else []:
            if copy.is_file() and copy.relative_to(self.src) not in wanted:
                copy.unlink()
        if self.logs.exists():
            shutil.rmtree(self.logs)
        self.logs.mkdir(parents=True)

    def configure(self, build, preset):
        """The copy's build folder configured by the project's own preset, so each layer
        tests the build that make test tests."""
        if (build / "CMakeCache.txt").exists():
            return True
        return run(["cmake", "-S", str(self.src), "--preset", preset, "-B", str(build)],
                   log=self.logs / "configure.log") == 0

    def build(self, build, log):
        return run(["cmake", "--build", str(build), "-j2"], log=log) == 0

    def host_tests(self, log, build=None):
        """None when every host test passes, else the first failing test's name."""
        for selection in (["-E", SLOW_HOST_TESTS], ["-R", SLOW_HOST_TESTS]):
            code = run(["ctest", "--test-dir", str(build or self.host), "-j2",
                        "--stop-on-failure", "--output-on-failure", "--timeout", "120"]
                       + selection, log=log)
            if code != 0:
                failed = re.findall(r"^\s*\d+ - (\S+) \(",
                                    Path(log).read_text(errors="replace"), re.M)
                return failed[0] if failed else f"ctest exit code {code}"
        return None

    def baseline(self, what, build, preset, tests):
        """Builds the unchanged copy by `preset` and runs `tests(log)` on it: a fault is only
        judged against a copy that builds and passes."""
        print(f"{what} of the unchanged copy ...", flush=True)
        log = self.logs / f"{preset}-baseline.log"
        if not (self.configure(build, preset) and self.build(build, log)):
            raise SystemExit(f"the unchanged copy does not build by the {preset} preset "
                             f"(see {self.logs})")
        failing = tests(log)
        if failing:
            raise SystemExit(f"the unchanged copy fails {failing} ({preset}): fix it first")

    def prepare_host(self):
        self.baseline("host build", self.host, "host", self.host_tests)

    def prepare_asan(self):
        if not self.asan_ready:
            self.baseline("sanitizer build", self.asan, "host-asan",
                          lambda log: self.host_tests(log, self.asan))
            self.asan_ready = True

    def wine_tests(self, log):
        """None when every Wine step passes, else the first failing step's name."""
        for name, script in WINE_STEPS:
            code = run([sys.executable, str(self.src / script), "--build-dirs", str(self.win32),
                        "--work", str(self.work / f"wine-{name}")],
                       cwd=self.src, timeout=WINE_STEP_TIMEOUT_S, log=log)
            if code != 0:
                return name if code is not None else f"{name} (timed out)"
        return None

    def prepare_wine(self):
        if not self.wine_ready:
            self.baseline("i686 build and Wine tests", self.win32, "win32", self.wine_tests)
            self.wine_ready = True


def staleness(root, fault):
    """Why the entry no longer fits the code under `root`, or None when it does."""
    target = root / fault.file
    if not target.exists():
        return f"no file {fault.file}"
    count = target.read_text(encoding="utf-8").count(fault.find)
    if count != 1:
        return f"the find text occurs {count} times in {fault.file}"
    return None


def check_list(faults, list_path):
    """--check-list: every entry still fits the code, without building anything."""
    stale = [(fault, staleness(REPO, fault)) for fault in faults]
    stale = [(fault, why) for fault, why in stale if why]
    for fault, why in stale:
        print(f"fix entry #{fault.number} ({list_path}:{fault.line}): {why}")
    print(f"mutate list: {len(faults) - len(stale)} of {len(faults)} entries fit the code")
    return 1 if stale else 0


def try_fault(ws, fault, host_only):
    """(verdict, detail) of one planted fault."""
    target = ws.src / fault.file
    why = staleness(ws.src, fault)
    if why:
        return "STALE", why
    original = target.read_text(encoding="utf-8")
    mutated = original.replace(fault.find, fault.replace)
    target.write_text(mutated, encoding="utf-8")
    log = ws.logs / f"fault-{fault.number:03d}.log"

    def unchanged(prepare):
        # The baseline of a layer is built and tested from the unchanged file.
        target.write_text(original, encoding="utf-8")
        prepare()
        target.write_text(mutated, encoding="utf-8")

    try:
        host_built = False
        if not fault.file.startswith(WINE_ONLY_PREFIX):
            host_built = ws.build(ws.host, log)
            if host_built:
                failing = ws.host_tests(log)
                if failing:
                    return "KILLED", f"host: {failing}"
                unchanged(ws.prepare_asan)
                if ws.build(ws.asan, log):
                    failing = ws.host_tests(log, ws.asan)
                    if failing:
                        return "KILLED", f"host-asan: {failing}"
        if host_only or fault.file.startswith(HOST_ONLY_PREFIX):
            return "SURVIVED", "host layer" if host_built else "does not build on the host"
        unchanged(ws.prepare_wine)
        if not ws.build(ws.win32, log):
            if host_built or fault.file.startswith(WINE_ONLY_PREFIX):
                return "KILLED", "the i686 build refuses it"
            return "INVALID", "builds neither on the host nor for i686"
        failing = ws.wine_tests(log)
        if failing:
            return "KILLED", f"wine: {failing}"
        return "SURVIVED", "host and Wine layers"
    finally:
        target.write_text(original, encoding="utf-8")


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--list", default=str(DEFAULT_LIST))
    p.add_argument("--work", default=str(REPO / "build" / "mutate"))
    p.add_argument("--only", default="", help="comma-separated entry numbers")
    p.add_argument("--from", dest="first", type=int, default=1, help="start at this entry")
    p.add_argument("--file", default="", help="only the entries of this product file")
    p.add_argument("--host-only", action="store_true", help="skip the Wine layer")
    p.add_argument("--check-equivalents", action="store_true",
                   help="run the entries marked equivalent too")
    p.add_argument("--check-list", action="store_true",
                   help="only check that every entry's find text occurs once; build nothing")
    return p.parse_args()


def main():
    args = parse_args()
    started = time.monotonic()
    faults = parse_list(args.list)
    if args.check_list:
        return check_list(faults, args.list)
    if args.only:
        wanted = {int(n) for n in args.only.split(",")}
        faults = [f for f in faults if f.number in wanted]
    faults = [f for f in faults if f.number >= args.first]
    if args.file:
        faults = [f for f in faults if f.file == args.file]
    ws = Workspace(args.work)
    ws.copy_sources()
    ws.prepare_host()

    tally = {}
    survivors, stale = [], []
    for fault in faults:
        if fault.equivalent and not args.check_equivalents:
            verdict, detail = "EQUIVALENT", fault.equivalent
        else:
            fault_started = time.monotonic()
            verdict, detail = try_fault(ws, fault, args.host_only)
            detail += f", {time.monotonic() - fault_started:.0f} s"
            if fault.equivalent and verdict == "KILLED":
                detail += " (listed as equivalent: check the reason)"
        tally[verdict] = tally.get(verdict, 0) + 1
        if verdict == "SURVIVED":
            survivors.append(fault)
        if verdict in ("STALE", "INVALID"):
            stale.append(fault)
        print(f"{verdict:<10} #{fault.number:<3} {fault.file}: {fault.find.strip()[:60]!r} -> "
              f"{fault.replace.strip()[:40]!r}  [{detail}]", flush=True)

    killed, survived = tally.get("KILLED", 0), tally.get("SURVIVED", 0)
    tried = killed + survived
    score = 100.0 * killed / tried if tried else 0.0
    print()
    for fault in survivors:
        print(f"survivor #{fault.number} ({args.list}:{fault.line}): {fault.why}")
    for fault in stale:
        print(f"fix entry #{fault.number} ({args.list}:{fault.line}) for {fault.file}")
    summary = ", ".join(f"{n} {v.lower()}" for v, n in sorted(tally.items()))
    print(f"mutate: {killed} of {tried} faults killed ({score:.1f} %); {summary}; "
          f"{time.monotonic() - started:.0f} s")
    return 0 if not survivors and not stale else 1


if __name__ == "__main__":
    sys.exit(main())
