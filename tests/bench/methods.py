"""The timed runs of the benchmark: the real Updater.exe through the e2e driver, and the floor
the platform allows for the same work (small Windows programs, cp, find).

Every function returns seconds (or a box record) and raises BenchError when the run did not
do the work it is timed for, so a failure is never reported as a fast time.
"""

import subprocess
import time
from pathlib import Path

import texts
import transcript


class BenchError(Exception):
    pass


class Runner:
    def __init__(self, env, tools, work):
        self.env = env
        self.tools = tools
        self.work = Path(work)
        self.work.mkdir(parents=True, exist_ok=True)
        bench_dir = tools.build_dir / "tests" / "bench"
        self.floor_exe = bench_dir / "bench_floor.exe"
        self.box_exe = bench_dir / "bench_box.exe"
        self.box_queries_exe = bench_dir / "bench_box_queries.exe"
        self.product_clear_exe = bench_dir / "bench_product_clear.exe"
        self.product_install_exe = bench_dir / "bench_product_install.exe"
        # The same code without the SHA extensions.
        self.product_install_variants = {
            variant: bench_dir / f"bench_product_install_{variant}.exe"
            for variant in ("nosha",)}
        for exe in (self.floor_exe, self.box_exe, self.box_queries_exe, self.product_clear_exe,
                    self.product_install_exe, *self.product_install_variants.values()):
            if not exe.exists():
                raise SystemExit(f"missing {exe}: build the preset of {tools.build_dir} first")
        self._count = 0

    def _file(self, stem):
        self._count += 1
        path = self.work / f"{self._count:04d}-{stem}.txt"
        path.unlink(missing_ok=True)
        return path

    # -- the updater and other GUI programs, through the driver ----------------------------

    def drive(self, exe, cwd, answers, timeout_s, extra=()):
        """Runs `exe` under the driver with timestamps (and the driver's options `extra`);
        returns its transcript."""
        out = self._file("transcript")
        args = [self.tools.driver, "run",
                "--updater", _hex(exe), "--cwd", _hex(cwd),
                "--transcript", _hex(self.env.windows_path(out)),
                "--answers", ",".join(answers), "--timeout", str(timeout_s), "--times",
                *extra]
        code = self.env.run(args, timeout=timeout_s + 60, log=out.with_suffix(".log"))
        t = transcript.read(out)
        if code != 0 or t.errors or t.exit != "0":
            raise BenchError(f"driver run of {exe} failed (code {code}, exit {t.exit!r}, "
                             f"errors {t.errors}); see {out}")
        return t

    def updater_to_final_box(self, package_dir, timeout_s, exe="Updater.exe"):
        """Runs the updater (`exe` in `package_dir`) answered YES, YES, OK. Returns (seconds
        from the second Yes to the final box, the final box)."""
        t = self.drive(package_dir + exe, package_dir, ("YES", "YES", "OK"), timeout_s)
        _expect_boxes(t, (texts.CONFIRM_DETECTED, texts.CONFIRM_START, texts.SUCCESS))
        second, final = t.boxes[1], t.boxes[2]
        return (final.found_us - second.answered_us) / 1e6, final

    def updater_first_box(self, package_dir, exe="Updater.exe"):
        """Runs the updater (`exe` in `package_dir`) and refuses at once. Returns (seconds to
        the first box, box)."""
        t = self.drive(package_dir + exe, package_dir, ("NO", "OK"), 60)
        _expect_boxes(t, (texts.CONFIRM_DETECTED, texts.CANCELLED))
        return t.boxes[0].found_us / 1e6, t.boxes[0]

    def updater_check_window(self, package_dir, exe="Updater.exe"):
        """Runs the updater (`exe` in `package_dir`), watching for its package check's window,
        and refuses at once. Returns (seconds to the window, None when none showed; seconds
        to the first box)."""
        t = self.drive(package_dir + exe, package_dir, ("NO", "OK"), 60,
                       ("--check", "none", "--check-look-ms", "0"))
        _expect_boxes(t, (texts.CONFIRM_DETECTED, texts.CANCELLED))
        window = t.check.found_us / 1e6 if t.check.seen else None
        return window, t.boxes[0].found_us / 1e6

    def minimal_box(self, cwd, exe=None):
        """The minimal GUI program (or `exe`, a Windows path, one like it). Returns (seconds to
        its box, the box)."""
        t = self.drive(exe or self.env.windows_path(self.box_exe), cwd, ("NO",), 60)
        if len(t.boxes) != 1:
            raise BenchError(f"bench_box showed {len(t.boxes)} boxes")
        return t.boxes[0].found_us / 1e6, t.boxes[0]

    # -- the floor ---------------------------------------------------------------------------

    def floor(self, command, *args):
        """bench_floor COMMAND (copy, durable, clear); returns (seconds, files handled,
        {step: seconds} for durable)."""
        return self._timed(self.floor_exe, command, args)

    def product_clear(self, folder):
        """bench_product_clear; returns (seconds, files deleted, {list, delete: seconds})."""
        return self._timed(self.product_clear_exe, None, [folder])

    def product_install(self, *pairs, variant=None):
        """bench_product_install, or its `variant` (nosha); returns
        (seconds, files replaced, {})."""
        exe = self.product_install_variants[variant] if variant else self.product_install_exe
        return self._timed(exe, None, pairs)

    def _timed(self, exe, command, args, timeout_s=900):
        """Runs a tool that times itself and writes "key value" lines ("us", "files", and
        "STEP_us" for the time of each step) to the file named after COMMAND."""
        out = self._file(exe.stem + ("-" + command if command else ""))
        head = [exe, command] if command else [exe]
        code = self.env.run(head + [self.env.windows_path(out)] + list(args),
                            timeout=timeout_s, log=out.with_suffix(".log"))
        if code != 0 or not out.exists():
            raise BenchError(f"{exe.name} {command or ''} failed (code {code}); "
                             f"see {out.with_suffix('.log')}")
        values = dict(line.split() for line in out.read_text().splitlines())
        steps = {k[:-3]: int(v) / 1e6 for k, v in values.items() if k.endswith("_us") and k != "us"}
        return int(values["us"]) / 1e6, int(values["files"]), steps


def shell(args, timeout_s=600):
    """Wall time of a host command, which must succeed."""
    started = time.perf_counter()
    done = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout_s)
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        raise BenchError(f"{args[0]} failed: {done.stderr.decode(errors='replace').strip()}")
    return seconds


def _hex(text):
    return "hex:" + texts.encode(str(text)).hex()


def _expect_boxes(t, expected):
    shown = [(b.caption, b.text) for b in t.boxes]
    wanted = [(b.caption, b.text) for b in expected]
    if shown != wanted:
        names = ", ".join(b.name for b in expected)
        raise BenchError(f"the updater did not show the boxes {names}; it showed "
                         + "; ".join(texts.decode(b.text)[:30] for b in t.boxes))
    if any(b.found_us < 0 or b.answered_us < 0 for b in t.boxes):
        raise BenchError("the driver wrote no timestamps")
