"""Picks the build whose Updater.exe and test tools run under this machine's Wine.

The i686 build is the release and is preferred. It needs 32-bit Wine, which cannot run
where the kernel lacks 32-bit support; then the x86-64 build of the same code is used.
"""

import argparse
import struct
from dataclasses import dataclass, replace
from pathlib import Path

import texts
from wineenv import SetupError, shown

_MACHINES = {0x014C: "i686", 0x8664: "x86-64"}
PROBE_TIMEOUT_S = 60


@dataclass(frozen=True)
class Tools:
    arch: str
    build_dir: Path
    updater: Path
    driver: Path
    holder: Path
    oracle: Path


@dataclass(frozen=True)
class SpecialFolders:
    """The folders SHGetSpecialFolderPathA gives inside the prefix (Windows paths)."""
    appdata: str
    documents: str


def pe_machine(path):
    """'i686' or 'x86-64' for a PE file, None for anything else."""
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
        offset = struct.unpack_from("<I", head, 0x3C)[0]
        if head[:2] != b"MZ" or head[offset:offset + 4] != b"PE\0\0":
            return None
        return _MACHINES.get(struct.unpack_from("<H", head, offset + 4)[0])
    except (OSError, struct.error):
        return None


def _tools_in(build_dir):
    build_dir = Path(build_dir).resolve()
    driver = build_dir / "tests" / "e2e" / "e2e_driver.exe"
    arch = pe_machine(driver)
    if arch is None:
        return None
    return Tools(arch, build_dir, build_dir / "Updater.exe", driver,
                 driver.with_name("e2e_holder.exe"), driver.with_name("e2e_copy_oracle.exe"))


def _builds(build_dirs):
    """{arch: Tools} of the build folders that have test tools, the first of each machine."""
    found = {}
    for build_dir in build_dirs:
        tools = _tools_in(build_dir)
        if tools:
            found.setdefault(tools.arch, tools)
    return found


def _query_folders(env, tools):
    out = env.logs / f"folders-{tools.arch}.txt"
    out.unlink(missing_ok=True)
    code = env.run([tools.driver, "folders", "hex:" + texts.encode(env.windows_path(out)).hex()],
                   timeout=PROBE_TIMEOUT_S, log="probe")
    if code is None:
        # A machine that cannot run the build says so at once; a probe that hangs is a
        # machine in trouble, not a reason to test the other build.
        raise SetupError(f"{tools.driver.name} folders ({tools.arch})",
                         f"killed after {PROBE_TIMEOUT_S} s (see {env.logs}/probe.log)")
    if code != 0 or not out.exists():
        return None
    values = dict(line.split(" ", 1) for line in out.read_text().splitlines() if " " in line)
    appdata, documents = (texts.decode(bytes.fromhex(values[k])) for k in ("appdata", "documents"))
    return SpecialFolders(appdata, documents)


def _given_updater(tools, updaters):
    """tools with its Updater.exe replaced by the one of updaters built for the same machine."""
    for path in updaters:
        if pe_machine(path) == tools.arch:
            return replace(tools, updater=Path(path).resolve())
    raise SystemExit(f"none of the given Updater.exe files is an {tools.arch} program "
                     f"({', '.join(map(str, updaters))}), and {tools.arch} is what runs here")


def choose(env, build_dirs, log=print, updaters=()):
    """Returns (Tools, SpecialFolders) for the build to test; raises SystemExit if none fits.

    With updaters (paths of Updater.exe files, e.g. signed copies), the one built for the
    machine chosen replaces the build folder's own."""
    found = _builds(build_dirs)
    if not found:
        raise SystemExit("no e2e_driver.exe in " + ", ".join(map(str, build_dirs)) +
                         ": build the e2e_driver and e2e_holder targets first")

    tools, folders = None, None
    if "i686" in found:
        folders = _query_folders(env, found["i686"])
        if folders:
            tools = found["i686"]
    if tools is None:
        if "x86-64" not in found:
            raise SystemExit("32-bit Wine cannot run the i686 build here, "
                             "and no x86-64 build was given")
        tools = found["x86-64"]
        reason = ("32-bit Wine cannot run programs on this machine" if "i686" in found
                  else "no i686 build was given")
        log(f"NOTE: {reason}: testing the x86-64 build {shown(tools.updater)} "
            "(same code as the i686 release) with its x86-64 test tools")
        folders = _query_folders(env, tools)
        if folders is None:
            raise SystemExit(f"{tools.driver} does not run under Wine (see {env.logs}/probe.log)")
    if updaters:
        tools = _given_updater(tools, updaters)
    if not tools.updater.exists():
        raise SystemExit(f"missing {tools.updater}: build it first")
    log(f"testing {shown(tools.updater)} ({tools.arch})")
    return tools, folders


def runnable(env, build_dirs, log=print):
    """Every build of build_dirs whose test tools run under this machine's Wine, i686 first.

    For a proof that should hold on both machines. An i686 build that cannot run is left out
    with a note, as choose() does; an x86-64 build that cannot run, or no build running at
    all, raises SystemExit: 64-bit Wine is always there, so that is a failure, not a
    machine's limit."""
    found = _builds(build_dirs)
    running = []
    for arch in ("i686", "x86-64"):
        if arch not in found:
            continue
        if _query_folders(env, found[arch]) is not None:
            running.append(found[arch])
        elif arch == "i686":
            log("NOTE: 32-bit Wine cannot run programs on this machine: the i686 build is left out")
        else:
            raise SystemExit(f"{found[arch].driver} does not run under Wine "
                             f"(see {env.logs}/probe.log)")
    if not running:
        raise SystemExit("no e2e_driver.exe that runs here in " + ", ".join(map(str, build_dirs)))
    return running


def wine_script_parser(description, work_folder):
    """The arguments of every script that runs the builds under Wine: the build folders, and
    the folder (under build/ by default) for its Wine prefix, logs and transcripts. A script
    adds its own before it parses."""
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--build-dirs", nargs="+", required=True,
                   help="build folders holding Updater.exe and tests/e2e/e2e_*.exe")
    p.add_argument("--work",
                   default=str(Path(__file__).resolve().parents[2] / "build" / work_folder),
                   help="folder for the Wine prefix, logs and transcripts")
    return p
