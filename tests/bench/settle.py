"""The machine at rest before a timed run: the disk's write-back drained, and what the machine
was doing noted, so that a table says what it was measured on.

The page cache keeps what a program wrote until the kernel writes it back, seconds later: a
run timed while the previous run's (or a build's) pages are still going to the disk pays for
them. A sync starts that write-back; the counts in /proc/meminfo tell when it is over.
"""

import os
import time
from pathlib import Path

MEMINFO = Path("/proc/meminfo")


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


def describe(rest):
    """One line on the machine's state now, after `rest` (what rest_disk returned)."""
    waited, dirty, writeback, rested = rest
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    line = (f"at the start: load average {load}; dirty {dirty / 1024:.1f} MiB, "
            f"writeback {writeback / 1024:.1f} MiB after {waited:.1f} s of rest")
    if not rested:
        line += " (the disk did not come to rest)"
    return line
