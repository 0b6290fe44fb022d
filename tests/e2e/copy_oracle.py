"""The updater's replacement against the platform's own CopyFileA under Wine: e2e_copy_oracle
runs every holder and attribute case in one process, in twin folders of the same world, and
prints one line per case (see tests/e2e/tools/copy_oracle_main.cpp).

The full Updater.exe runs only the rows that tell the old and the new behaviour apart
(scenarios.TABLE); this table covers every combination at a fraction of the time."""

import shutil
import time

FOLDER = "C:\\CopyOracle"
TIMEOUT_S = 120


def run(env, tools):
    """Returns (passed, seconds, output lines)."""
    started = time.monotonic()
    host = env.host_path(FOLDER)
    if host.exists():
        shutil.rmtree(host)
    host.mkdir(parents=True)
    log = env.logs / "copy-oracle.log"
    log.unlink(missing_ok=True)
    code = env.run([tools.oracle, FOLDER], timeout=TIMEOUT_S, log=log)
    shutil.rmtree(host, ignore_errors=True)
    lines = log.read_text(errors="replace").splitlines() if log.exists() else []
    return code == 0, time.monotonic() - started, lines
