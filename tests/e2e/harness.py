"""Runs one scenario against the real Updater.exe: lays out the machine, sets the registry,
lets e2e_driver.exe run the updater and answer its boxes, and gathers what happened."""

import contextlib
import shutil
import time
from dataclasses import dataclass
from pathlib import Path

import installation
import texts
import transcript
from wineenv import SetupError

GAME_KEY = r"HKCU\Software\MORVALE"
VELMIRA_KEY = GAME_KEY + r"\velmira"
UPDATER_TIMEOUT_S = 15  # inside the driver, for the whole run of one updater (about 3 s)
DRIVER_TIMEOUT_S = 45   # for the driver itself, holder and second updater (15 s) included


@dataclass
class Outcome:
    transcript: transcript.Transcript
    before: dict   # snapshot before the run
    after: dict    # snapshot after it
    times: dict    # {updated file: (its last-write time after the run, the package file's)}
    driver_code: object
    seconds: float
    run_dir: Path


def set_game_key(env, registry, value=None):
    """The game's key as a scenario has it: "no-key", "no-dir" (the key without Dir) or "dir"
    (Dir = value). Raises SetupError when reg fails."""
    # reg ends with 1 both for a key that is not there and for one it could not delete.
    if env.reg("delete", GAME_KEY, "/f", ok=(0, 1)) == 1:
        deleted = env.reg_output
        if env.reg("query", GAME_KEY, ok=(0, 1)) == 0:
            raise SetupError(f"reg delete {GAME_KEY} /f", f"the key is still there: {deleted}")
    if registry == "no-dir":
        env.reg("add", VELMIRA_KEY, "/f")
    elif registry == "dir":
        env.reg("add", VELMIRA_KEY, "/v", "Dir", "/t", "REG_SZ", "/d", value, "/f")


def _arg(text):
    """Command-line form of a Windows string the driver takes byte for byte."""
    return "hex:" + texts.encode(text).hex()


class Harness:
    def __init__(self, env, tools, folders, runs_dir, package=installation.TEST_PACKAGE,
                 machine=installation.Machine):
        """`package`: the folder of the package the Updater.exe under test is built for;
        `machine`: the class that lays out the files (installation.Machine or a kind of it)."""
        self.env = env
        self.tools = tools
        self.folders = folders
        self.runs_dir = Path(runs_dir)
        self.machine = machine(env, folders, package)
        self._game_key = None  # (server, registry, value) as last set

    def prepare(self, sc):
        m = self.machine
        m.reset()
        m.install_game(sc.install_dir, sc.game_omits, sc.folders_in_the_way, sc.save_mode,
                       sc.read_only, sc.players_entries)
        m.put_saves(sc.install_dir, sc.save_mode)
        m.put_package(sc.package_dir, self.tools.updater, sc.package_omits, sc.package_damage)
        m.write(sc.cwd)
        # Each reg is a Wine program of its own (about a second); the updater never writes the
        # registry, so a key set for this server stays as it was set until a scenario wants
        # another one.
        key = (self.env.server_pid, sc.registry,
               sc.install_dir if sc.dir_value is None else sc.dir_value)
        if key != self._game_key:
            self._game_key = None
            set_game_key(self.env, *key[1:])
            self._game_key = key

    def _hold_args(self, sc):
        name = "hex:" + installation.instance_name(sc.install_dir).hex()
        roles = {
            "game": ["mutex=" + name, "window=" + name],
            "game-mutex": ["mutex=" + name],
            "event": ["event=" + name],
            "main-pack": ["file=" + _arg(sc.install_dir + "pac\\bn.tvp")],
            "inst-ini": ["file=" + _arg(sc.install_dir + "inst.ini")],
        }
        args = []
        for hold in sc.holds:
            for role in roles[hold] if hold in roles else self._open_roles(sc, hold):
                args += ["--hold", role]
        if args:
            args += ["--holder", _arg(self.env.windows_path(self.tools.holder))]
        return args

    @staticmethod
    def _open_roles(sc, hold):
        """A hold "installed:NAME:A/S", "package:NAME:A/S" or "mapped:NAME:A/S": the
        installed or the package's file NAME opened with access A and sharing S (letters r, w,
        d, or - for none), "mapped" an installed file with a view of it mapped as well."""
        kind, name, mode = hold.split(":")
        folder = sc.package_dir + "data\\" if kind == "package" else sc.install_dir
        role = "map" if kind == "mapped" else "file"
        return ["mode=" + mode, role + "=" + _arg(folder + name)]

    def _times(self, sc):
        out = {}
        for name in installation.UPDATED_FILES:
            paths = (sc.install_dir + name, sc.package_dir + "data\\" + name)
            out[name] = tuple(_mtime_ns(self.env.host_path(p)) for p in paths)
        return out

    def run(self, sc, shots=False, arrange=None, during=None, fresh=True, driver_args=()):
        """Runs `sc` from a fresh layout, or with `fresh` false on what the last run left.
        With `shots`, each box is photographed (BMP); `driver_args` go to the driver as well.
        `arrange(machine)`, when given, adds to the layout before the snapshot is taken;
        `during`, a context manager, is entered right before the updater starts and left right
        after the driver ends. Raises SetupError when a step of the set-up fails (the run then
        tells nothing)."""
        run_dir = self.runs_dir / sc.name
        if run_dir.exists():
            shutil.rmtree(run_dir)
        run_dir.mkdir(parents=True)
        started = time.monotonic()
        self.env.check_alive()
        if fresh:
            self.prepare(sc)
        if arrange:
            arrange(self.machine)
        problems = self.machine.layout_problems() if fresh else []
        if problems:
            raise SetupError("the files of the world", "\n".join(problems))
        before = self.machine.snapshot()

        trans = run_dir / "transcript.txt"
        args = [self.tools.driver, "run",
                "--updater", _arg(sc.package_dir + "Updater.exe"),
                "--cwd", _arg(sc.cwd),
                "--transcript", _arg(self.env.windows_path(trans)),
                "--answers", ",".join(sc.answer_list()),
                "--timeout", str(UPDATER_TIMEOUT_S)]
        for a in sc.args:
            args += ["--arg", _arg(a)]
        if sc.second:
            args.append("--second")
        if shots:
            args += ["--shots", _arg(self.env.windows_path(run_dir))]
        args += self._hold_args(sc)
        args += list(driver_args)
        with during or contextlib.nullcontext():
            code = self.env.run(args, timeout=DRIVER_TIMEOUT_S, log=run_dir / "driver.log")

        return Outcome(transcript.read(trans), before, self.machine.snapshot(), self._times(sc),
                       code, time.monotonic() - started, run_dir)


def _mtime_ns(path):
    try:
        return path.stat().st_mtime_ns
    except OSError:
        return None
