"""Reads the transcript e2e_driver.exe writes (see tools/transcript.h)."""

from dataclasses import dataclass, field


@dataclass
class ShownBox:
    caption: bytes = b""
    text: bytes = b""
    buttons: frozenset = frozenset()
    icon: bool = False
    answer: str = ""
    shot: str = ""  # Windows path of the screenshot, if one was taken
    # With the driver's --times: microseconds from the updater's start to when the box was
    # found and when it was answered; the updater's peak memory in bytes when it was found.
    found_us: int = -1
    answered_us: int = -1
    peak_working_set: int = -1
    peak_pagefile: int = -1


@dataclass
class CheckWindow:
    """The package check's window, with the driver's --check."""
    seen: bool = False
    found_us: int = -1        # from the updater's start
    caption: bytes = b""
    text: bytes = b""
    button: bytes = b""
    positions: list = field(default_factory=list)   # the bar at each look; None: no answer
    answer_ms: list = field(default_factory=list)   # how long each answer took
    action: str = ""
    gone_ms: int = -1         # from the action to the window gone; -1: it stayed
    shown_at_first_box: bool = False
    ended_early: bool = False  # gone before the second look
    shot: str = ""


@dataclass
class Transcript:
    boxes: list = field(default_factory=list)
    second_boxes: list = field(default_factory=list)
    second_exit: str = ""
    second_ms: int = -1
    exit: str = ""  # the updater's exit code, "killed", or "" when the driver never got there
    errors: list = field(default_factory=list)
    check: CheckWindow = field(default_factory=CheckWindow)


def read(path):
    t = Transcript()
    try:
        with open(path, encoding="ascii") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        t.errors.append("the driver wrote no transcript")
        return t
    box = None
    for line in lines:
        key, _, value = line.partition(" ")
        if key in ("box", "second_box"):
            box = ShownBox()
            (t.boxes if key == "box" else t.second_boxes).append(box)
        elif key == "caption":
            box.caption = bytes.fromhex(value)
        elif key == "text":
            box.text = bytes.fromhex(value)
        elif key == "buttons":
            box.buttons = frozenset() if value == "-" else frozenset(value.split(","))
        elif key == "icon":
            box.icon = value == "1"
        elif key in ("answer", "unscripted_answer"):
            box.answer = value if key == "answer" else value + " (unscripted)"
        elif key == "shot":
            box.shot = bytes.fromhex(value).decode("cp932")
        elif key in ("found_us", "answered_us", "peak_working_set", "peak_pagefile"):
            setattr(box, key, int(value))
        elif key == "second_exit":
            t.second_exit = value
        elif key == "second_ms":
            t.second_ms = int(value)
        elif key == "exit":
            t.exit = value
        elif key == "error":
            t.errors.append(value)
        elif key.startswith("check_"):
            _check_line(t.check, key[len("check_"):], value)
    return t


def _check_line(check, key, value):
    if key in ("caption", "text", "button"):
        setattr(check, key, bytes.fromhex(value))
    elif key == "pos":
        check.positions.append(None if value == "-" else int(value))
    elif key == "answer_ms":
        check.answer_ms.append(int(value))
    elif key in ("found_us", "gone_ms"):
        setattr(check, key, -1 if value == "-" else int(value))
    elif key in ("seen", "shown_at_first_box", "ended_early"):
        setattr(check, key, value == "1")
    elif key == "action":
        check.action = value
    elif key == "shot":
        check.shot = bytes.fromhex(value).decode("cp932")
