"""A throw-away 64-bit Wine prefix on a private Xvfb display, set up so that Windows
programs see the ANSI code page 932 and draw Japanese text.

Wine facts this leans on: the prefix must be created under LANG=ja_JP.UTF-8 for code page
932 and Japanese fonts; a new prefix links Documents, Desktop... to the real home folder,
which the tests must never touch; wineserver and explorer outlive the command that started
them and inherit its pipes, so no wine command here is ever given a pipe.
"""

import os
import select
import shutil
import signal
import subprocess
import time
from pathlib import Path

_REPO = Path(__file__).resolve().parents[2]


def shown(path):
    """A path as the tools print it: relative to the repository when it lies inside it, so
    that what they print reads the same on every machine."""
    path = Path(path).resolve()
    return str(path.relative_to(_REPO)) if path.is_relative_to(_REPO) else str(path)


WINE64 = "/usr/lib/wine/wine64"
# What Wine prints, in every language, when it could not start a program at all.
NOT_STARTED = "ShellExecuteEx"
START_ATTEMPTS = 3
WINESERVER = "/usr/lib/wine/wineserver64"
LOCALE = "ja_JP.UTF-8"
SCREEN = "1024x768"


REG_TIMEOUT_S = 60
# How much of a failed step's output a set-up error shows.
OUTPUT_TAIL_BYTES = 2000


class WineError(Exception):
    pass


class SetupError(WineError):
    """A step that sets up the test machine failed (reg, the files laid out, the Wine server,
    the display): what ran on that machine says nothing about the updater."""

    def __init__(self, step, output):
        super().__init__(f"set-up step failed: {step}: {output}")
        self.step = step
        self.output = output


def guarded(main):
    """Runs a script's main(); a set-up error ends it with exit code 1 and names the step."""
    try:
        return main()
    except SetupError as error:
        print(f"SETUP ERROR  {error.step}\n    " + error.output.replace("\n", "\n    "))
        return 1


def output_since(log, offset):
    """What was appended to `log` after byte `offset`, its last OUTPUT_TAIL_BYTES."""
    try:
        with open(log, "rb") as f:
            f.seek(offset)
            data = f.read()
    except OSError:
        return ""
    data = data[-OUTPUT_TAIL_BYTES:]
    try:
        return data.decode().strip()
    except UnicodeDecodeError:
        # Windows programs print in the console's code page, 932 in this prefix.
        return data.decode("cp932", errors="replace").strip()


def check_host():
    """Fails early, with the fix, when the machine lacks something the prefix needs."""
    for tool in (WINE64, WINESERVER, shutil.which("Xvfb")):
        if not tool or not os.access(tool, os.X_OK):
            raise WineError(f"missing {tool or 'Xvfb'}: run scripts/install-deps.sh")
    locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower()
    if "ja_jp.utf8" not in locales.split():
        raise WineError("locale ja_JP.UTF-8 is not generated: run scripts/install-deps.sh")


class WineEnv:
    """Xvfb, wineserver and the prefix under `root`; use as a context manager."""

    def __init__(self, root, keep=False, log=print):
        self.root = Path(root).resolve()
        self.prefix = self.root / "prefix"
        self.logs = self.root / "logs"
        self.keep = keep
        self.log = log
        self._xvfb = None
        self._server_started = False
        self._server_pid = None
        self.env = None
        self.reg_output = ""  # what the last reg printed

    # -- life cycle ---------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        check_host()
        started = time.monotonic()
        if self.prefix.exists():
            shutil.rmtree(self.prefix)
        self.prefix.mkdir(parents=True)
        if self.logs.exists():
            shutil.rmtree(self.logs)
        self.logs.mkdir(parents=True)
        display = self._start_xvfb()
        self.env = self._wine_environment(display)
        self._start_server()
        code = self.run(["wineboot", "-i"], timeout=180, log="wineboot")
        if code != 0:
            raise SetupError("wineboot -i", f"exit code {code} (see {self.logs}/wineboot.log)")
        self._configure()
        self._restart_server()
        self._detach_user_folders()
        self.log(f"wine prefix ready in {time.monotonic() - started:.1f} s: {shown(self.prefix)}")

    def stop(self):
        if self._server_started:
            self._stop_server()
        if self._xvfb:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
            self._xvfb = None
        if not self.keep and self.prefix.exists():
            shutil.rmtree(self.prefix, ignore_errors=True)

    # -- running Windows programs --------------------------------------------------------

    def run(self, args, timeout, log, cwd=None):
        """Runs `wine64 args...`, its output appended to `log` (a Path, or a name for
        logs/<name>.log). Returns the exit code, or None when it was killed after `timeout`
        seconds. `cwd`, a host folder, becomes the program's current directory. Raises
        SetupError when the display or the Wine server is found gone afterwards: then what
        the program did tells nothing.

        Now and then, on a busy machine, Wine cannot start a program at all: its loader falls
        back to start.exe, whose ShellExecuteEx then fails, and the program never ran. Such a
        start is made again, up to START_ATTEMPTS in all, each noted in the log; what a program
        that did run returns is never retried."""
        log = self._log_path(log)
        for attempt in range(1, START_ATTEMPTS + 1):
            offset = log.stat().st_size if log.exists() else 0
            code = self._run_once(args, timeout, log, cwd)
            if code != 1 or attempt == START_ATTEMPTS or \
                    NOT_STARTED not in output_since(log, offset):
                return code
            with open(log, "a") as out:
                out.write(f"\nwineenv: Wine could not start {args[0]} (attempt {attempt}); "
                          "starting it again\n")

    def _run_once(self, args, timeout, log, cwd):
        with open(log, "ab") as out:
            proc = subprocess.Popen([WINE64] + [str(a) for a in args], env=self.env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                    start_new_session=True, cwd=cwd)
            try:
                code = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                code = None
        self.check_alive()
        return code

    def reg(self, *args, ok=(0,)):
        """`reg ARGS...` inside the prefix; returns reg's exit code, one of `ok`, and keeps
        its output in reg_output. Any other end raises SetupError with reg's output."""
        log = self._log_path("reg")
        start = log.stat().st_size if log.exists() else 0
        code = self.run(["reg"] + list(args), timeout=REG_TIMEOUT_S, log=log)
        self.reg_output = output_since(log, start)
        if code not in ok:
            end = f"killed after {REG_TIMEOUT_S} s" if code is None else f"exit code {code}"
            raise SetupError("reg " + " ".join(args), f"{end}: {self.reg_output or 'no output'}")
        return code

    @property
    def server_pid(self):
        """The pid of this prefix's Wine server, None while none is started."""
        return self._server_pid

    def end_processes(self):
        """Ends every Wine process of this prefix and starts its server afresh: a process or
        the server can keep files open after a program ends."""
        if self._server_started:
            self._restart_server()

    def check_alive(self):
        """Raises SetupError unless the display and the Wine server of this prefix run."""
        if self._xvfb is not None and self._xvfb.poll() is not None:
            raise SetupError("the display", f"Xvfb ended with exit code {self._xvfb.returncode}: "
                             + output_since(self.logs / "xvfb.log", 0))
        if self._server_pid is not None and not _runs(self._server_pid):
            raise SetupError("the Wine server",
                             f"wineserver (pid {self._server_pid}) of this prefix has ended")

    def _log_path(self, log):
        return log if isinstance(log, Path) else self.logs / f"{log}.log"

    # -- paths ---------------------------------------------------------------------------

    @property
    def drive_c(self):
        return self.prefix / "drive_c"

    def host_path(self, windows_path):
        """Where a C:\\ path of the prefix lies on this machine."""
        if not windows_path[:3].upper() == "C:\\":
            raise ValueError(f"not on drive C: {windows_path}")
        parts = [p for p in windows_path[3:].split("\\") if p]
        return self.drive_c.joinpath(*parts)

    @staticmethod
    def windows_path(host_path):
        """A host path as Wine's drive Z: shows it."""
        return "Z:" + str(Path(host_path).resolve()).replace("/", "\\")

    # -- set-up steps --------------------------------------------------------------------

    def _start_xvfb(self):
        # -displayfd lets Xvfb pick a free display and tell us which, with no race.
        read_fd, write_fd = os.pipe()
        with open(self.logs / "xvfb.log", "wb") as out:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN + "x24",
                 "-nolisten", "tcp"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                start_new_session=True)
        os.close(write_fd)
        try:
            number = b""
            deadline = time.monotonic() + 20
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise WineError("Xvfb did not start (see logs/xvfb.log)")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise WineError("Xvfb ended at start (see logs/xvfb.log)")
                number += chunk
        finally:
            os.close(read_fd)
        return ":" + number.decode().strip()

    def _wine_environment(self, display):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "WINE"))}
        env.update({
            "DISPLAY": display,
            "LANG": LOCALE,
            "LC_ALL": LOCALE,
            "WINEPREFIX": str(self.prefix),
            "WINEARCH": "win64",
            "WINESERVER": WINESERVER,
            "WINEDEBUG": "-all",
            # No Mono or Gecko installer dialogs, and no menu entries in the real home.
            "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        })
        return env

    def _server(self, flag):
        try:
            return subprocess.run([WINESERVER, flag], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=60).returncode
        except subprocess.TimeoutExpired:
            return None

    def _start_server(self):
        # A persistent server saves the start-up of one for every command.
        if self._server("-p") != 0:
            raise SetupError("wineserver -p", "the Wine server did not start")
        self._server_started = True
        self._server_pid = _server_of(self.prefix)
        if self._server_pid is None:
            raise SetupError("wineserver -p", f"no wineserver runs for {shown(self.prefix)}")

    def _stop_server(self):
        # Ends every process of this prefix (and only of this prefix), then the server.
        self._server_pid = None
        self._server("-k")
        waited = self._server("-w")
        self._server_started = False
        return waited

    def _restart_server(self):
        # Saves the registry and lets the next program start in the new configuration.
        if self._stop_server() != 0 or _server_of(self.prefix) is not None:
            raise SetupError("wineserver -k", "the Wine server did not end, so the prefix's "
                             "configuration may not be saved")
        self._start_server()

    def _configure(self):
        # Without a window manager on Xvfb nobody draws title bars; in a virtual desktop
        # Wine draws the whole box itself, caption included, so screenshots show it.
        self.reg("add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/d", "Default", "/f")
        self.reg("add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default",
                 "/d", SCREEN, "/f")
        # A crashing program ends at once instead of waiting behind a crash dialog.
        self.reg("add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                 "/t", "REG_DWORD", "/d", "0", "/f")

    def _detach_user_folders(self):
        # Save files get deleted in Documents: it must be the prefix's own folder.
        for user in self.drive_c.joinpath("users").iterdir():
            if not user.is_dir() or user.is_symlink():
                continue
            for entry in user.iterdir():
                if entry.is_symlink():
                    entry.unlink()
                    entry.mkdir()


def _runs(pid):
    """Whether process `pid` runs (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _server_of(prefix):
    """The pid of the wineserver that serves `prefix`, or None: the one started with it as
    WINEPREFIX (its current directory changes as it works)."""
    wanted = b"WINEPREFIX=" + os.fsencode(Path(prefix).resolve())
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if (Path(os.readlink(entry / "exe")).name.startswith("wineserver")
                    and wanted in (entry / "environ").read_bytes().split(b"\0")
                    and _runs(entry.name)):
                return int(entry.name)
        except OSError:
            continue
    return None
