#!/usr/bin/env python3
"""Tests of platform/windows/ on its own, under Wine: e2e_platform_test.exe (the product's
loaders, built so that SetDefaultDllDirectories cannot be found) in each of its modes.

    python3 tests/e2e/platform_tests.py --build-dirs build/win32 build/win64

- fallback: e2e_planted.dll lies beside the program as version.dll, a dependency of user32
  that is no known DLL, with Wine told to prefer a native one; user32 and its version.dll
  must come from the system folder. Another copy lies in the current directory only, as
  e2e_cwd_probe.dll.
- companions: user32's companions load from the system folder with its first call.
- refused: a copy of the program for which Wine's per-program DLL overrides disable user32,
  advapi32 and shell32 (WINEDLLOVERRIDES would disable them for start.exe too, which every
  program started from the command line goes through); every wrapper fails as its call does.
- sha256: e2e_sha256_paths.exe, the updater's SHA-256 on every compression this processor can
  run, against the vectors of tests/unit/vectors, as this build's compiler made it.

The programs print one line per check; KNOWN lines are known platform differences
(tests/platform_differences.md) and SKIP lines what this processor cannot run; neither fails.
Exit code 0 only when every mode passes.
"""

import shutil
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import toolset  # noqa: E402
import wineenv  # noqa: E402

RUN_TIMEOUT_S = 20  # a mode takes about a second
DEPENDENCY = "version.dll"  # imported by user32; no known DLL, a classic planting target
CWD_PROBE = "e2e_cwd_probe.dll"

PROGRAM = "e2e_platform_test.exe"
REFUSED_PROGRAM = "e2e_platform_refused.exe"  # the same program under the overrides' name
REFUSED_LIBRARIES = ("user32", "advapi32", "shell32")
SHA256_PROGRAM = "e2e_sha256_paths.exe"
VECTORS = Path(__file__).resolve().parents[1] / "unit" / "vectors"

MODES = [
    # name, program, arguments, DLL overrides added to the environment's
    ("fallback", PROGRAM, ["fallback", DEPENDENCY], f"{DEPENDENCY[:-4]}=n,b;{CWD_PROBE[:-4]}=n"),
    ("companions", PROGRAM, ["companions"], ""),
    ("refused", REFUSED_PROGRAM, ["refused"], ""),
    ("sha256", SHA256_PROGRAM, [wineenv.WineEnv.windows_path(VECTORS)], ""),
]


def lay_out(env, tools):
    """The program and its planted DLL in C:\\platform\\app, the probe in C:\\platform\\cwd."""
    built = tools.build_dir / "tests" / "e2e"
    root = env.host_path("C:\\platform")
    if root.exists():
        shutil.rmtree(root)
    app, cwd = root / "app", root / "cwd"
    app.mkdir(parents=True)
    cwd.mkdir()
    shutil.copy(built / PROGRAM, app)
    shutil.copy(built / PROGRAM, app / REFUSED_PROGRAM)
    shutil.copy(built / SHA256_PROGRAM, app)
    key = "HKCU\\Software\\Wine\\AppDefaults\\" + REFUSED_PROGRAM + "\\DllOverrides"
    for library in REFUSED_LIBRARIES:
        env.reg("add", key, "/v", library, "/d", "", "/f")
    shutil.copy(built / "e2e_planted.dll", app / DEPENDENCY)
    shutil.copy(built / "e2e_planted.dll", cwd / CWD_PROBE)
    return app, cwd


def run_mode(env, app, cwd, name, program, args, overrides):
    """(problems, KNOWN lines) of one mode."""
    log = env.logs / f"platform-{name}.log"
    log.unlink(missing_ok=True)
    saved = env.env["WINEDLLOVERRIDES"]
    if overrides:
        env.env["WINEDLLOVERRIDES"] = saved + ";" + overrides
    try:
        code = env.run(["C:\\platform\\app\\" + program] + args,
                       timeout=RUN_TIMEOUT_S, log=log, cwd=cwd)
    finally:
        env.env["WINEDLLOVERRIDES"] = saved
    lines = log.read_text(errors="replace").splitlines() if log.exists() else []
    checks = [line for line in lines if line.startswith(("ok ", "FAIL ", "KNOWN ", "SKIP "))]
    problems = [line for line in checks if line.startswith("FAIL")]
    if code != 0 and not problems:
        problems.append(f"exit code {code} (see {log})")
    if not any(line.startswith("ok ") for line in checks):
        problems.append(f"no check ran (see {log})")
    marker = app / (DEPENDENCY + ".loaded")
    if marker.exists():
        problems.append(f"the planted {DEPENDENCY} beside the program was loaded")
        marker.unlink()
    return problems, [line for line in checks if line.startswith(("KNOWN", "SKIP"))]


def main():
    args = toolset.wine_script_parser(__doc__.split("\n")[0], "e2e-platform").parse_args()
    started = time.monotonic()
    failed = []
    with wineenv.WineEnv(Path(args.work)) as env:
        tools, _ = toolset.choose(env, args.build_dirs)
        app, cwd = lay_out(env, tools)
        for name, program, mode_args, overrides in MODES:
            problems, known = run_mode(env, app, cwd, name, program, mode_args, overrides)
            print(f"{'FAIL' if problems else 'PASS'}    {name}")
            for line in problems + known:
                print("    " + line)
            if problems:
                failed.append(name)
    print(f"platform tests ({tools.arch}): {len(MODES) - len(failed)} of {len(MODES)} passed, "
          f"{time.monotonic() - started:.0f} s")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
