"""The machine at rest before a timed run: the disk's write-back drained, and what the machine
was doing noted, so that a table says what it was measured on.

The page cache keeps what a program wrote until the kernel writes it back, seconds later: a
run timed while the previous run's (or a build's) pages are still going to the disk pays for
them. A sync starts that write-back; the counts in /proc/meminfo tell when it is over.

A virtual machine may also hand the memory it frees back to its host (free page reporting,
/sys/module/page_reporting), most of all while it waits for the disk. The next program to fill
the page cache then waits for the host to give each page back: writing 512 MiB into the cache
took 0.3 to 1.3 s instead of 0.1 s here, at random. While the bench runs, memory freed in the
last minute is not reported (the reporting's `min_free_ms`, restored afterwards), and just
before each run a scratch file is written into the cache and deleted, which takes back pages
reported before: the run then finds memory as a machine that keeps its own has it.
"""

import contextlib
import os
import time
from pathlib import Path

MEMINFO = Path("/proc/meminfo")
# How long a freed page stays with the virtual machine before it may be reported to the host.
REPORTING_MIN_FREE_MS = Path("/sys/module/page_reporting/parameters/min_free_ms")
HOLD_MS = 60000


def pending_kib(meminfo=MEMINFO):
    """(Dirty, Writeback) in KiB: pages not yet written, and pages being written."""
    values = {}
    for line in meminfo.read_text().splitlines():
        name, _, rest = line.partition(":")
        if name in ("Dirty", "Writeback"):
            values[name] = int(rest.split()[0])
    return values.get("Dirty", 0), values.get("Writeback", 0)


def rest_disk(limit_kib=16 * 1024, timeout_s=120.0, pending=pending_kib, sync=os.sync,
              sleep=time.sleep, clock=time.monotonic):
    """Syncs, then waits until dirty and write-back pages together are at most `limit_kib`
    (other programs may keep dirtying a few). Returns (seconds waited, dirty KiB, writeback
    KiB, whether it came to rest before `timeout_s`)."""
    started = clock()
    while True:
        sync()
        dirty, writeback = pending()
        waited = clock() - started
        if dirty + writeback <= limit_kib:
            return waited, dirty, writeback, True
        if waited >= timeout_s:
            return waited, dirty, writeback, False
        sleep(0.2)


def warm_page_cache(folder, mib, write=os.write):
    """Writes `mib` MiB into a scratch file in `folder` (the file system the run writes to),
    never to the disk: it is deleted before the kernel writes it back. Returns the seconds it
    took, which tell how much memory was not at hand."""
    started = time.monotonic()
    if mib <= 0:
        return 0.0
    path = Path(folder) / "bench-warm.tmp"
    block = bytes(1 << 20)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        for _ in range(mib):
            write(fd, block)
    finally:
        os.close(fd)
        path.unlink()
    return time.monotonic() - started


@contextlib.contextmanager
def reporting_held(hold_ms=HOLD_MS, setting=REPORTING_MIN_FREE_MS):
    """Within it, memory freed less than `hold_ms` ago stays with the virtual machine; the
    setting is restored on the way out. Yields one line on what was done, for the table."""
    try:
        before = int(setting.read_text().split()[0])
    except (OSError, ValueError, IndexError):
        yield "free page reporting: none here"
        return
    if before >= hold_ms:
        yield f"free page reporting: pages freed in the last {before} ms already kept"
        return
    try:
        setting.write_text(f"{hold_ms}\n")
    except OSError as e:
        yield (f"free page reporting: pages reported {before} ms after they are freed; could "
               f"not hold them ({e.strerror}): runs may wait for the host")
        return
    try:
        yield (f"free page reporting: pages freed in the last {hold_ms} ms kept during the "
               f"bench ({before} ms before and after)")
    finally:
        setting.write_text(f"{before}\n")


def describe(rest):
    """One line on the machine's state now, after `rest` (what rest_disk returned)."""
    waited, dirty, writeback, rested = rest
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    line = (f"at the start: load average {load}; dirty {dirty / 1024:.1f} MiB, "
            f"writeback {writeback / 1024:.1f} MiB after {waited:.1f} s of rest")
    if not rested:
        line += " (the disk did not come to rest)"
    return line
