"""What the updater says: its texts and captions, and the twelve boxes built from them.

The texts come from tests/expected_texts.txt, which the host tests read too. The runner
compares box texts byte for byte, so everything here is Unicode that is encoded with code
page 932 (the ANSI code page under ja_JP) at the single place below.
"""

from dataclasses import dataclass
from pathlib import Path

_TEXTS_FILE = Path(__file__).resolve().parent.parent / "expected_texts.txt"


def _read_texts(path):
    """NAME -> text, from the tests' one list of expected texts; each size is checked."""
    table = {}
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line or line.startswith("#"):
            continue
        name, size, text = line.split("\t")
        text = text.replace("\\r", "\r").replace("\\n", "\n")
        actual = len(encode(text))
        if actual != int(size):
            raise AssertionError(f"{path.name}:{number}: {name} is {actual} Shift-JIS bytes, "
                                 f"the file says {size}")
        table[name] = text
    return table


def encode(text):
    """The bytes the updater hands to MessageBoxA for `text`."""
    return text.encode("cp932")


def decode(data):
    """Readable form of box bytes; undecodable bytes are shown, not hidden."""
    return data.decode("cp932", errors="backslashreplace")


_TEXTS = _read_texts(_TEXTS_FILE)
GAME_TITLE = _TEXTS["GAME_TITLE"]
TARGET_VERSION = _TEXTS["TARGET_VERSION"]
MSG = {name: text for name, text in _TEXTS.items() if name.startswith("MSG_")}
CAP = {name: text for name, text in _TEXTS.items() if name.startswith("CAP_")}

OK = frozenset({"OK"})
YES_NO = frozenset({"YES", "NO"})


@dataclass(frozen=True)
class Box:
    """One message box as the user sees it."""
    name: str
    caption: bytes
    text: bytes
    buttons: frozenset
    icon: bool


def _notice(name, caption, text):
    return Box(name, encode(caption), encode(text), OK, False)


def _confirmation(name, text):
    return Box(name, encode(CAP["CAP_UPDATE"] % GAME_TITLE), encode(text), YES_NO, True)


_NOT_INSTALLED = MSG["MSG_NOT_INSTALLED"] % GAME_TITLE

# The twelve boxes, in the order in which a run can raise them.
NOT_INSTALLED_NO1 = _notice("1 not installed (no key)", CAP["CAP_ERROR_NO1"], _NOT_INSTALLED)
NOT_INSTALLED_NO2 = _notice("2 not installed (no Dir)", CAP["CAP_ERROR_NO2"], _NOT_INSTALLED)
NOT_INSTALLED_NO3 = _notice("3 not installed (no inst.ini/pac)", CAP["CAP_ERROR_NO3"],
                            _NOT_INSTALLED)
SETTINGS_MISSING = _notice("4 settings missing", CAP["CAP_ERROR"], MSG["MSG_SETTINGS_MISSING"])
GAME_RUNNING = _notice("5 game running", CAP["CAP_ERROR"], MSG["MSG_GAME_RUNNING"] % GAME_TITLE)
GAME_MAY_BE_RUNNING = _notice("6 game may be running", CAP["CAP_ERROR"],
                              MSG["MSG_GAME_MAY_BE_RUNNING"] % GAME_TITLE)
PACKAGE_INCOMPLETE = _notice("7 package incomplete", CAP["CAP_ERROR"],
                             MSG["MSG_PACKAGE_INCOMPLETE"])
CONFIRM_DETECTED = _confirmation("8 first confirmation",
                                 MSG["MSG_CONFIRM_DETECTED"] % (GAME_TITLE, TARGET_VERSION))
CONFIRM_START = _confirmation("9 second confirmation",
                              MSG["MSG_CONFIRM_START"] % TARGET_VERSION)
CANCELLED = _notice("10 cancelled", CAP["CAP_CANCELLED"], MSG["MSG_CANCELLED"])
SUCCESS = _notice("11 success", CAP["CAP_DONE"],
                  MSG["MSG_SUCCESS"] % (TARGET_VERSION, TARGET_VERSION))
COPY_FAILED = _notice("12 copy failed", CAP["CAP_FAILED"], MSG["MSG_COPY_FAILED"])

# The package check's window: its caption (the confirmations' own), its line and its button.
CHECK_CAPTION = encode(CAP["CAP_UPDATE"] % GAME_TITLE)
CHECK_TEXT = encode(MSG["MSG_CHECKING_PACKAGE"])
CHECK_BUTTON = encode(CAP["CAP_CANCEL_BUTTON"])
