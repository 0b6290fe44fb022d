"""The package check's window under the real exe: the package on faultfs, each read of it
slowed down as a slow disk would, so that the check lasts a few seconds and its window shows.

The driver finds the window by its class (never a dialog's), reads its caption, line, button
and bar, looks at the bar again a moment later, and presses Cancel, the close box or Esc; a
read that stalls for three seconds must not keep Cancel from being answered at once.
"""

import contextlib

import checks
import png
import texts
from fault_sweep import DATA
from installation import UPDATED_FILES
from scenarios import UPDATED, YES_YES_OK, Scenario
from texts import PACKAGE_INCOMPLETE

READ_MS = 700         # each read of the package: three of them make the check last 2.1 s
STALL_MS = 3000       # the one read of the main pack that stalls, a drive waking up
WINDOW_LIMIT_US = 1_000_000   # from the start of the process to the window on screen
CANCEL_LIMIT_MS = 500         # from Cancel to the window gone
ANSWER_LIMIT_MS = 500         # a look at the bar, answered by the window's thread
DESKTOP_KEY = r"HKCU\Control Panel\Desktop"
LATE = "the window showed"


def _slowed(fs, delay):
    @contextlib.contextmanager
    def during():
        fs.plan({"delay": dict(path=DATA, **delay)})
        try:
            yield
        finally:
            fs.plan({})
    return during()


def _window_problems(check, action, grows=True):
    """What is wrong with the window the driver saw."""
    out = []
    if not check.seen:
        return ["the check's window never showed"]
    if not 0 <= check.found_us <= WINDOW_LIMIT_US:
        out.append(f"{LATE} {check.found_us / 1000:.0f} ms after the start "
                   f"(limit {WINDOW_LIMIT_US // 1000} ms)")
    for what, want, got in (("caption", texts.CHECK_CAPTION, check.caption),
                            ("line", texts.CHECK_TEXT, check.text),
                            ("button", texts.CHECK_BUTTON, check.button)):
        if got != want:
            out.append(f"the window's {what}: expected {texts.decode(want)!r}, "
                       f"got {texts.decode(got)!r}")
    if None in check.positions:
        out.append("the bar did not answer within a second: the window was not responding")
    slow = [ms for ms in check.answer_ms if ms > ANSWER_LIMIT_MS]
    if slow:
        out.append(f"the bar answered in {slow} ms (limit {ANSWER_LIMIT_MS} ms)")
    if grows and not (len(check.positions) == 2 and None not in check.positions
                      and check.positions[0] < check.positions[1]):
        out.append(f"the bar did not grow between two looks: {check.positions}")
    if check.shown_at_first_box:
        out.append("the window was still on screen at the first box")
    if action != "none" and not 0 <= check.gone_ms <= CANCEL_LIMIT_MS:
        gone = "it stayed" if check.gone_ms < 0 else f"{check.gone_ms} ms"
        out.append(f"{action}: the window went after {gone} (limit {CANCEL_LIMIT_MS} ms)")
    return out


def _late(problems):
    return len(problems) == 1 and problems[0].startswith(LATE)


def _run(h, fs, tally, sc, action, delay, look_ms=1200, shot=None, grows=True):
    """Runs `sc` with the package slowed by `delay` and the window watched. A window that
    was only late is given one more run: two other builds share this machine's two
    processors, and a burst of theirs delays Wine's start of the process now and then; a
    window late by the updater's own doing is late both times."""
    args = ["--check", action, "--check-look-ms", str(look_ms)]
    if shot:
        args += ["--check-shot", "hex:" + texts.encode(h.env.windows_path(shot)).hex()]
    earlier = []  # what the first run found, when it was only late
    for attempt in range(2):
        outcome = h.run(sc, during=_slowed(fs, delay), driver_args=args)
        problems = checks.problems(sc, outcome, h.folders)
        problems += _window_problems(outcome.transcript.check, action, grows)
        if attempt or not _late(problems):
            break
        earlier = ["first run: " + problems[0]]
    if earlier and not problems:
        print(f"        late once, in time on the second run ({earlier[0]})")
    tally.report(sc.name, outcome.seconds, earlier + problems if problems else [])
    return outcome


def _screenshot(h, fs, tally, dpi):
    """The window at `dpi`, as a PNG under the work folder, for a person to look at."""
    sc = Scenario(f"slow-check-screenshot-{dpi}-dpi", UPDATED, YES_YES_OK,
                  replaced=UPDATED_FILES, saves_deleted=True)
    h.env.reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
    try:
        shot = h.runs_dir / sc.name / f"check-window-{dpi}dpi.bmp"
        outcome = _run(h, fs, tally, sc, "none", {"ms": READ_MS}, look_ms=600, shot=shot)
    finally:
        h.env.reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "96", "/f")
    if outcome.transcript.check.shot and shot.exists():
        png.bmp_to_png(shot, shot.with_suffix(".png"))
        print(f"        screenshot: {shot.with_suffix('.png')}")


def run(h, fs, tally):
    slow = {"ms": READ_MS}
    # Seen, growing, gone before the first question; the update then runs as always.
    _run(h, fs, tally, Scenario("slow-check-update", UPDATED, YES_YES_OK,
                                replaced=UPDATED_FILES, saves_deleted=True), "none", slow)
    # Cancelled: no box, nothing changed, exit code 0.
    for action in ("cancel", "close", "escape"):
        _run(h, fs, tally, Scenario(f"slow-check-{action}", ()), action, slow)
    # Damaged: the window, then the package box.
    _run(h, fs, tally, Scenario("slow-check-damaged", (PACKAGE_INCOMPLETE,),
                                package_damage=(("pac\\update1.tvp", "flipped"),)),
         "none", slow)
    # The main pack's read stalls from 0.3 s to 3.3 s: the window shows during the stall,
    # answers, and goes at once on Cancel; the run ends once that read has returned.
    _run(h, fs, tally, Scenario("slow-check-stalled-read-cancel", ()), "cancel",
         {"ms": 300, "stall_nth": 2, "stall_ms": STALL_MS}, look_ms=400, grows=False)
    for dpi in (96, 144):
        _screenshot(h, fs, tally, dpi)
