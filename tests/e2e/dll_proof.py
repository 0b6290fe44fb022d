#!/usr/bin/env python3
"""Proof that no DLL beside Updater.exe is ever loaded, under Wine with the release exe.

    python3 tests/e2e/dll_proof.py --build-dirs build/win32 build/win64

1. A full update runs once with Wine's trace of loaded DLLs; every DLL the updater's process
   loads that is not one of Windows' known DLLs (those always come from the system folder) is
   a name a download folder could plant.
2. For each name, e2e_planted.dll is copied beside Updater.exe (also the current directory)
   under that name, and Wine is told to prefer a native DLL of that name, as Windows does for
   any DLL that is not known. The planted DLL must never load (it leaves a marker file when it
   does), and the update must still show all its boxes and change only what it should.
3. The same is done with e2e_unprotected_updater.exe, the same updater without its protection:
   there at least one planted name must load, or this proof could not fail.

Exit code 0 only when all of this holds.
"""

import dataclasses
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import checks  # noqa: E402
import harness  # noqa: E402
import scenarios  # noqa: E402
import toolset  # noqa: E402
import wineenv  # noqa: E402

SCENARIO = "update-saves-in-install-folder"

# The KnownDLLs of Windows 10 and 11 (Session Manager\KnownDLLs), and ntdll, which every
# process has before its first instruction. The loader takes these from the system folder
# whatever the search order says.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "combase.dll", "comdlg32.dll", "coml2.dll", "difxapi.dll",
    "gdi32.dll", "gdiplus.dll", "imagehlp.dll", "imm32.dll", "kernel32.dll", "msctf.dll",
    "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll",
    "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "wldap32.dll", "wow64.dll", "wow64win.dll", "ws2_32.dll", "ntdll.dll",
    # kernel32's own import: Windows maps it from the known DLLs with kernel32. Wine told to
    # prefer a native kernelbase starts no process at all, planted DLL or not.
    "kernelbase.dll",
}

_LOADED = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:\w+ Loaded L"(.*)" at ')


def loaded_by_updater(log):
    """Names (lower case) of the DLLs loaded by the process whose exe is Updater.exe."""
    pid, names = None, []
    for line in log.read_text(errors="replace").splitlines():
        m = _LOADED.match(line)
        if not m:
            continue
        name = m.group(2).replace("\\\\", "\\").rsplit("\\", 1)[-1].lower()
        if name == "updater.exe":
            pid = m.group(1)
        elif m.group(1) == pid and name not in names:
            names.append(name)
    return names


class Proof:
    def __init__(self, env, tools, folders, work):
        self.env = env
        self.folders = folders
        self.work = work
        self.sc = next(s for s in scenarios.TABLE if s.name == SCENARIO)
        self.planted = tools.build_dir / "tests" / "e2e" / "e2e_planted.dll"
        unprotected = tools.build_dir / "tests" / "e2e" / "e2e_unprotected_updater.exe"
        self.harnesses = {
            "protected": harness.Harness(env, tools, folders, work / "runs"),
            "unprotected": harness.Harness(env, dataclasses.replace(tools, updater=unprotected),
                                           folders, work / "runs-unprotected"),
        }

    def _run(self, which, env_changes, arrange=None):
        saved = {k: self.env.env[k] for k in env_changes}
        self.env.env.update(env_changes)
        try:
            return self.harnesses[which].run(self.sc, arrange=arrange)
        finally:
            self.env.env.update(saved)

    def traced_names(self):
        outcome = self._run("protected", {"WINEDEBUG": "+pid,+loaddll"})
        found = checks.problems(self.sc, outcome, self.folders)
        if found:
            raise SystemExit("the traced run itself failed:\n    " + "\n    ".join(found))
        return loaded_by_updater(outcome.run_dir / "driver.log")

    def planted_run(self, which, name):
        """(marker found, problems of the run) with `name` planted beside the updater."""
        target = self.env.host_path(self.sc.package_dir + name)
        marker = target.with_name(target.name + ".loaded")

        def plant(machine):
            target.write_bytes(self.planted.read_bytes())

        overrides = self.env.env["WINEDLLOVERRIDES"] + f";{name[:-4]}=n,b"
        outcome = self._run(which, {"WINEDLLOVERRIDES": overrides}, arrange=plant)
        loaded = marker.exists()
        problems = checks.problems(self.sc, outcome, self.folders) if not loaded else []
        return loaded, problems


def main():
    args = toolset.wine_script_parser(__doc__.split("\n")[0], "e2e-dlls").parse_args()
    started = time.monotonic()
    work = Path(args.work)
    failed = []
    with wineenv.WineEnv(work) as env:
        tools, folders = toolset.choose(env, args.build_dirs)
        proof = Proof(env, tools, folders, work)
        names = proof.traced_names()
        plantable = [n for n in names if n not in KNOWN_DLLS]
        print(f"the updater ({tools.arch}) loads {len(names)} DLLs; "
              f"{len(plantable)} are not known DLLs: {', '.join(plantable)}")
        if not plantable:
            failed.append("the trace named no DLL to plant")
        for name in plantable:
            try:
                loaded, problems = proof.planted_run("protected", name)
            except wineenv.SetupError as error:
                failed.append(name)
                print(f"SETUP   {name}: {error.step}\n    "
                      + error.output.replace("\n", "\n    "))
                continue
            if loaded:
                failed.append(name)
                print(f"FAIL    {name}: the planted DLL was loaded")
            elif problems:
                failed.append(name)
                print(f"FAIL    {name}: " + "\n    ".join(problems))
            else:
                print(f"PASS    {name}: kept out, the update ran as usual")
        loaded_unprotected = []
        for name in plantable:
            loaded, _ = proof.planted_run("unprotected", name)
            if loaded:
                loaded_unprotected.append(name)
        print(f"without the protection the planted DLL loads for: "
              f"{', '.join(loaded_unprotected) or 'no name'}")
        if not loaded_unprotected:
            failed.append("without the protection nothing planted loads: the proof cannot fail")
    print(f"dll proof: {len(plantable) - len([f for f in failed if f in plantable])} of "
          f"{len(plantable)} names kept out, {time.monotonic() - started:.0f} s")
    if failed:
        print("failed: " + ", ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(wineenv.guarded(main))
