#!/usr/bin/env python3
"""Real faults under the real Updater.exe in Wine: the install folder, its saves and the
package on a file system that fails on purpose (faultfs.py), on a disk that fills and on one
that turns read-only (tmpfs). Every game file must stay whole, old or new, and the boxes must
be the procedure's own.

    python3 tests/e2e/real_faults.py --build-dirs build/win32 build/win64 [-k NAME]

Needs root and FUSE; a machine without them fails as a set-up error that says why.
Exit code 0 only when every run passes.
"""

import functools
import signal
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import error_facts  # noqa: E402
import fault_sweep  # noqa: E402
import faultmount  # noqa: E402
import harness  # noqa: E402
import medium_faults  # noqa: E402
import slow_check  # noqa: E402
import toolset  # noqa: E402
import wineenv  # noqa: E402
from mounted_machine import MountedMachine  # noqa: E402


def parse_args():
    p = toolset.wine_script_parser(__doc__.split("\n")[0], "real-faults")
    p.add_argument("-k", dest="names", action="append", default=[],
                   help="run only the parts whose name contains NAME: sweep, error-facts, "
                        "failing-medium, slow-check, disk-full, read-only (repeatable)")
    return p.parse_args()


class Tally:
    def __init__(self):
        self.passed, self.failed = 0, []

    def report(self, name, seconds, problems):
        if problems:
            self.failed.append(name)
            print(f"FAIL    {name} ({seconds:.1f} s)")
            for line in problems:
                print("    " + line.replace("\n", "\n    "))
        else:
            self.passed += 1
            print(f"PASS    {name} ({seconds:.1f} s)")
        sys.stdout.flush()


def _interrupted(signum, frame):
    raise KeyboardInterrupt  # unwinds through the mounts, which unmount on the way out


def main():
    args = parse_args()
    signal.signal(signal.SIGTERM, _interrupted)
    wanted = [part for part in ("sweep", "error-facts", "failing-medium", "slow-check",
                                "disk-full", "read-only")
              if not args.names or any(n in part for n in args.names)]
    started = time.monotonic()
    tally = Tally()
    work = Path(args.work)
    with wineenv.WineEnv(work) as env:
        tools, folders = toolset.choose(env, args.build_dirs)

        def on(place):
            machine = functools.partial(MountedMachine, place=place)
            return harness.Harness(env, tools, folders, work / "runs", machine=machine)

        on_faultfs = {"sweep": fault_sweep.run, "error-facts": error_facts.run,
                      "failing-medium": medium_faults.failing_medium, "slow-check": slow_check.run}
        if any(part in wanted for part in on_faultfs):
            with faultmount.FaultFS(work / "faultfs", env) as fs:
                h = on(fs.mnt)
                for part, run in on_faultfs.items():
                    if part in wanted:
                        run(h, fs, tally)
        for part in ("disk-full", "read-only"):
            if part in wanted:
                with faultmount.Tmpfs(work / "tmpfs", env, medium_faults.TMPFS_SIZE) as disk:
                    getattr(medium_faults, part.replace("-", "_"))(on(disk.path), disk, tally)

    print(f"\nreal faults with {wineenv.shown(tools.updater)} ({tools.arch}), "
          f"{time.monotonic() - started:.0f} s")
    if tally.failed:
        print("failed: " + ", ".join(tally.failed))
    print(f"real faults: {tally.passed} passed, {len(tally.failed)} failed")
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
