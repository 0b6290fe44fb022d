"""An Updater.exe built for an update package of a test's own, through the build's one way of
naming the package: the UPDATER_PACKAGE cache variable, on a build folder of the Windows
preset for the machine (the release script does the same for win32).

Once configured, the folder is built incrementally: only a changed package file remakes its
digests and relinks what carries them.
"""

import subprocess
from pathlib import Path

PRESETS = {"i686": "win32", "x86-64": "win64"}
REPO = Path(__file__).resolve().parents[2]


class BuildError(Exception):
    pass


def build(arch, package, build_dir, targets=("Updater",), log=None):
    """Configures `build_dir` with the preset for `arch` ("i686" or "x86-64") and the package
    folder `package`, builds `targets` and returns the build folder. The commands' output goes
    to `log` (a path) when given; a failure raises BuildError."""
    build_dir = Path(build_dir).resolve()
    commands = [
        ["cmake", "--preset", PRESETS[arch], "-B", str(build_dir),
         f"-DUPDATER_PACKAGE={Path(package).resolve()}"],
        ["cmake", "--build", str(build_dir), "--parallel", "2", "--target", *targets],
    ]
    out = open(log, "a") if log else subprocess.DEVNULL
    try:
        for command in commands:
            done = subprocess.run(command, cwd=REPO, stdout=out, stderr=subprocess.STDOUT)
            if done.returncode != 0:
                raise BuildError(f"{' '.join(command)} failed" + (f"; see {log}" if log else ""))
    finally:
        if log:
            out.close()
    return build_dir
