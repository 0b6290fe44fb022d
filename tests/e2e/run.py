#!/usr/bin/env python3
"""End-to-end tests: the real Updater.exe under Wine, one run per row of scenarios.TABLE.

    python3 tests/e2e/run.py --build-dirs build/win32 build/win64 [--keep] [-k NAME]
                             [--updater OTHER/Updater.exe --package ITS/PACKAGE]

A row whose set-up fails (reg, the files laid out, the Wine server, the display) is reported
as SETUP with the step and its output, never judged by the updater's boxes. Exit code 0 only
when every row passes.
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import checks  # noqa: E402
import copy_oracle  # noqa: E402
import harness  # noqa: E402
import installation  # noqa: E402
import scenarios  # noqa: E402
import toolset  # noqa: E402
import wineenv  # noqa: E402

# The replacement against CopyFileA, every holder case in one process (copy_oracle.py).
ORACLE_ROW = "copy-oracle"


def parse_args():
    p = toolset.wine_script_parser(__doc__.split("\n")[0], "e2e")
    p.add_argument("--keep", action="store_true", help="keep the Wine prefix afterwards")
    p.add_argument("--updater", dest="updaters", action="append", default=[],
                   help="run this Updater.exe instead of the build folder's, if it is built "
                        "for the machine the tests run (repeatable: one per machine)")
    p.add_argument("--package", default=str(installation.TEST_PACKAGE),
                   help="the package folder the Updater.exe files are built for (default: the "
                        "project's test package, which the build folders are built for)")
    p.add_argument("-k", dest="names", action="append", default=[],
                   help="run only rows whose name contains NAME (repeatable)")
    return p.parse_args()


def selected(names):
    rows = [sc for sc in scenarios.TABLE if not names or any(n in sc.name for n in names)]
    if not rows and not any(n in ORACLE_ROW for n in names):
        raise SystemExit("no scenario matches " + ", ".join(names))
    return rows


def main():
    args = parse_args()
    rows = selected(args.names)
    started = time.monotonic()
    passed, failed = 0, []
    work = Path(args.work)
    with wineenv.WineEnv(work, keep=args.keep) as env:
        tools, folders = toolset.choose(env, args.build_dirs, updaters=args.updaters)
        if not args.names or any(n in ORACLE_ROW for n in args.names):
            ok, seconds, lines = copy_oracle.run(env, tools)
            if ok:
                passed += 1
                print(f"PASS    {ORACLE_ROW} ({seconds:.1f} s): {lines[-1] if lines else ''}")
            else:
                failed.append(ORACLE_ROW)
                print(f"FAIL    {ORACLE_ROW} ({seconds:.1f} s)")
                for line in lines:
                    if not line.startswith("same "):
                        print("    " + line)
            sys.stdout.flush()
        h = harness.Harness(env, tools, folders, work / "runs", args.package)
        for sc in rows:
            try:
                outcome = h.run(sc)
            except wineenv.SetupError as error:
                failed.append(sc.name)
                print(f"SETUP   {sc.name}: {error.step}\n    "
                      + error.output.replace("\n", "\n    "), flush=True)
                continue
            found = checks.problems(sc, outcome, folders)
            if not found:
                passed += 1
                print(f"PASS    {sc.name} ({outcome.seconds:.1f} s)", flush=True)
            else:
                failed.append(sc.name)
                print(f"FAIL    {sc.name} ({outcome.seconds:.1f} s)"
                      f"  [{wineenv.shown(outcome.run_dir)}]")
                for line in found:
                    print("    " + line.replace("\n", "\n    "))
                sys.stdout.flush()

    print(f"\nend-to-end with {wineenv.shown(tools.updater)} ({tools.arch}), "
          f"{time.monotonic() - started:.0f} s")
    if failed:
        print("failed: " + ", ".join(failed))
    print(f"e2e: {passed} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
