"""What the platform reports and leaves when the disk fails under the replacement's file calls:
e2e_fault_probe.exe over faultfs, with every call of one kind failing with one error."""

import time

import fault_sweep
from fault_sweep import planned

FOLDER = "C:\\Update\\probe\\"
ERRORS = ("EIO", "ENOSPC", "EACCES", "EROFS")
# Per kind of failing operation: the probe's calls that fail, and the files left. Wine opens a
# file for its rename and its deletion, so a failing open fails those too. A deletion that the
# file system refuses is reported as done (the file goes when the last handle closes, where no
# error is reported) and the file stays; a folder that cannot be read lists as empty.
FACTS = {
    "create": ({"create"}, ""),
    "write": ({"write"}, ""),
    "utimens": ({"time"}, ""),
    "fsync": ({"flush"}, ""),
    "rename": ({"rename"}, "new:10"),
    "open": ({"rename", "open", "delete"}, "new:10 old:3"),
    "read": ({"read"}, ""),
    "unlink": (set(), "old:10"),
    "readdir": (set(), ""),
}
# The error each gives: as on Windows for a full disk; access denied for a read-only one
# (Windows: ERROR_WRITE_PROTECT, 19); for an I/O error, ERROR_NOACCESS (998) where the Wine
# server does the call and ERROR_NOT_READY (21) where the program itself does.
SERVER_CALLS = {"create", "open", "rename", "delete"}


def win32_error(error, call):
    if error == "EIO":
        return 998 if call in SERVER_CALLS else 21
    return {"ENOSPC": 112, "EACCES": 5, "EROFS": 5}[error]


PROBE_TIMEOUT_S = 30


def probe(h, fs, kind, error):
    """{call: "ok" or its error number, "left": the files left} of one probe run."""
    h.machine.reset()
    folder = h.env.host_path(FOLDER)
    folder.mkdir()
    (folder / "old").write_bytes(b"old")
    log = h.runs_dir / f"probe-{kind}-{error}.log"
    log.parent.mkdir(parents=True, exist_ok=True)
    log.unlink(missing_ok=True)
    plan = {"fault": {"kind": kind, "path": fault_sweep.fs_path(FOLDER), "nth": 1,
                      "onward": True, "error": error}}
    with planned(fs, plan, []):
        code = h.env.run([h.tools.driver.with_name("e2e_fault_probe.exe"), FOLDER],
                         timeout=PROBE_TIMEOUT_S, log=log)
    out = {"exit": code}
    for line in log.read_text(errors="replace").splitlines():
        words = line.split()
        if len(words) >= 2 and words[1] in ("ok", "error"):
            out[words[0]] = "ok" if words[1] == "ok" else int(words[2])
        elif words[:1] == ["left"]:
            out["left"] = " ".join(words[1:])
    return out


def problems(kind, error, found):
    failing, left = FACTS[kind]
    out = [] if found.get("exit") == 0 else [f"the probe ended with {found.get('exit')}"]
    for call in sorted(set(found) - {"exit", "left"} | failing):
        want = win32_error(error, call) if call in failing else "ok"
        if found.get(call) != want:
            out.append(f"{call}: expected {want}, got {found.get(call, 'no answer')}")
    if found.get("left") != left:
        out.append(f"left {found.get('left')!r}, expected {left!r}")
    return [f"{kind} failing with {error}: {line}" for line in out]


def run(h, fs, tally):
    started = time.monotonic()
    found = []
    for kind in FACTS:
        for error in ERRORS:
            found += problems(kind, error, probe(h, fs, kind, error))
    tally.report(f"error-facts ({len(FACTS) * len(ERRORS)} runs)", time.monotonic() - started,
                 found)
