#!/usr/bin/env python3
"""Proof that the stack guard ends a program whose stack buffer was overrun, under Wine.

    python3 tests/e2e/stack_guard_proof.py --build-dirs build/win32 build/win64

e2e_overrun.exe is built like Updater.exe (its entry point, which seeds the guard, its guard
and failure handler, its compiler and linker options) and overruns a local buffer through the
updater's bounded copy given a wrong capacity (tools/overrun_main.cpp). It must end with
STATUS_STACK_BUFFER_OVERRUN, the code a fast fail gives on Windows and under Wine 8 alike,
when the overrunning function returns, so the code after it never runs (that code would end
the program with 0x5AFE). e2e_overrun_unguarded.exe, the same program compiled without stack
protection, must end some other way, or this proof could not fail. Two starts of
e2e_overrun.exe that only report their guard must report different values: the guard is made
at run time, never built in.

Both machines are tested where Wine runs them: x86-64 always, i686 where 32-bit Wine works.
Exit code 0 only when every build that ran passes.
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import toolset  # noqa: E402
import transcript  # noqa: E402
import wineenv  # noqa: E402

STATUS_STACK_BUFFER_OVERRUN = 0xC0000409
AFTER_OVERRUN = 0x5AFE  # the program's own exit code, after the overrun went unnoticed
RUN_TIMEOUT_S = 20


def describe(code):
    names = {str(STATUS_STACK_BUFFER_OVERRUN): "STATUS_STACK_BUFFER_OVERRUN, the guard",
             str(AFTER_OVERRUN): "0x5AFE, the code after the overrun ran"}
    if code in names:
        return names[code]
    return "0x%08X" % int(code) if code.isdigit() else (code or "no exit code")


def exit_code(env, tools, exe, work, args=()):
    """The exit code e2e_driver saw (decimal text), 'killed', or '' with the driver's errors."""
    name = "-".join([tools.arch, exe.stem] + list(args))
    out = work / f"{name}.txt"
    out.unlink(missing_ok=True)
    command = [tools.driver, "run", "--updater", env.windows_path(exe),
               "--cwd", env.windows_path(work), "--transcript", env.windows_path(out),
               "--timeout", str(RUN_TIMEOUT_S)]
    for arg in args:
        command += ["--arg", arg]
    env.run(command, timeout=RUN_TIMEOUT_S + 60, log=name)
    run = transcript.read(out)
    return run.exit, run.errors


def prove(env, tools, work):
    """The failures of one build; [] when the guard ends the one and not the other."""
    folder = tools.build_dir / "tests" / "e2e"
    failures = []
    guarded, errors = exit_code(env, tools, folder / "e2e_overrun.exe", work)
    ok = guarded == str(STATUS_STACK_BUFFER_OVERRUN)
    print(f"{'PASS' if ok else 'FAIL'}    {tools.arch} with the guard: ended by {describe(guarded)}"
          + ("; " + "; ".join(errors) if errors else ""))
    if not ok:
        failures.append(f"{tools.arch}: e2e_overrun was not ended by the guard")
    unguarded, errors = exit_code(env, tools, folder / "e2e_overrun_unguarded.exe", work)
    ok = unguarded.isdigit() and unguarded != str(STATUS_STACK_BUFFER_OVERRUN)
    print(f"{'PASS' if ok else 'FAIL'}    {tools.arch} without it: ended by {describe(unguarded)}"
          + ("; " + "; ".join(errors) if errors else ""))
    if not ok:
        failures.append(f"{tools.arch}: e2e_overrun_unguarded did not end on its own "
                        "without the guard, so the proof cannot tell the guard did it")
    seeds = [exit_code(env, tools, folder / "e2e_overrun.exe", work, [run])[0]
             for run in ("guard1", "guard2")]
    ok = all(seed.isdigit() for seed in seeds) and seeds[0] != seeds[1]
    print(f"{'PASS' if ok else 'FAIL'}    {tools.arch} guard of two starts: "
          + ", ".join("0x%08X" % int(s) if s.isdigit() else repr(s) for s in seeds))
    if not ok:
        failures.append(f"{tools.arch}: the guard is not made anew at each start")
    return failures


def main():
    args = toolset.wine_script_parser(__doc__.split("\n")[0], "e2e-stack-guard").parse_args()
    started = time.monotonic()
    work = Path(args.work)
    failures = []
    with wineenv.WineEnv(work) as env:
        builds = toolset.runnable(env, args.build_dirs)
        for tools in builds:
            failures += prove(env, tools, work)
    print(f"stack guard proof on {', '.join(t.arch for t in builds)}: "
          f"{time.monotonic() - started:.0f} s")
    for failure in failures:
        print("failed: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
