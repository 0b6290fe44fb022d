#!/usr/bin/env python3
"""The platform facts under Wine: e2e_platform_facts.exe runs the rows of tests/platform_facts/
(the same rows platform_facts_test runs over the stand-in) with e2e_holder.exe as the other
program, and prints one line per row.

    python3 tests/e2e/platform_facts.py --build-dirs build/win32 build/win64

PASS: Wine gives Windows' documented answer. KNOWN: a marked difference, printed with the
Windows expectation and Wine's answer; it is not a pass, and its mark must name a row of
tests/platform_differences.md (by the start of that row's first cell). FAIL: any other
answer, or a mark that names no row. Exit code 0 only when nothing failed.
"""

import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import toolset  # noqa: E402
import wineenv  # noqa: E402

RUN_TIMEOUT_S = 180  # about 20 s; each row with another program starts a process
TOOLS = "C:\\facts_tools"
BASE = "C:\\facts"
DIFFERENCES = Path(__file__).resolve().parents[1] / "platform_differences.md"


def difference_rows():
    """The first cells of the table in tests/platform_differences.md."""
    cells = []
    for line in DIFFERENCES.read_text().splitlines():
        if line.startswith("| ") and not line.startswith("| Behaviour") and "---" not in line[:6]:
            cells.append(line[2:].split(" | ", 1)[0])
    return cells


def unmatched_marks(lines, cells):
    """The marks of the output that name no row of the differences table."""
    marks = {line.split("difference:", 1)[1].strip() for line in lines
             if line.strip().startswith("difference:")}
    return sorted(m for m in marks if not any(cell.startswith(m) for cell in cells))


def main():
    args = toolset.wine_script_parser(__doc__.split("\n")[0], "e2e-platform-facts").parse_args()
    started = time.monotonic()
    with wineenv.WineEnv(Path(args.work)) as env:
        tools, _ = toolset.choose(env, args.build_dirs)
        for folder in (TOOLS, BASE):
            shutil.rmtree(env.host_path(folder), ignore_errors=True)
        env.host_path(TOOLS).mkdir(parents=True)
        env.host_path(BASE).mkdir(parents=True)
        built = tools.build_dir / "tests" / "e2e"
        for program in ("e2e_platform_facts.exe", "e2e_holder.exe"):
            shutil.copy(built / program, env.host_path(TOOLS))
        log = env.logs / "platform-facts.log"
        log.unlink(missing_ok=True)
        code = env.run([TOOLS + "\\e2e_platform_facts.exe", BASE], timeout=RUN_TIMEOUT_S, log=log)
        lines = log.read_text(errors="replace").splitlines() if log.exists() else []
    verdicts = [line for line in lines if line.startswith(("PASS ", "KNOWN ", "FAIL "))]
    for line in lines:
        shown = line.startswith(("KNOWN", "FAIL", " ")) or "facts:" in line
        if shown:
            print(line)
    problems = [f"mark names no row of {DIFFERENCES.name}: {m}"
                for m in unmatched_marks(lines, difference_rows())]
    failed = sum(line.startswith("FAIL") for line in verdicts)
    if code != 0 and not failed:
        problems.append(f"exit code {code} (see {log})")
    if not verdicts:
        problems.append(f"no fact ran (see {log})")
    for problem in problems:
        print("FAIL  " + problem)
    known = sum(line.startswith("KNOWN") for line in verdicts)
    passed = sum(line.startswith("PASS") for line in verdicts)
    print(f"platform facts ({tools.arch}): {passed} of {len(verdicts)} passed, {known} known "
          f"differences, {failed} failed, {time.monotonic() - started:.0f} s")
    return 1 if failed or problems else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
