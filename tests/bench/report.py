"""The benchmark's table: medians of interleaved runs, each row set against a reference row,
and a description of the machine the numbers come from."""

import os
import platform
import statistics
import subprocess
from pathlib import Path

import wineenv


def spread(samples):
    """How far a row's runs scatter: the middle half of them (first to third quartile) over
    their median. One slow or fast run among five moves it little; a row whose runs disagree
    among themselves moves it a lot. 0 for fewer than two runs."""
    if len(samples) < 2 or statistics.median(samples) <= 0:
        return 0.0
    q1, _, q3 = statistics.quantiles(samples, n=4, method="inclusive")
    return (q3 - q1) / statistics.median(samples)


class Section:
    """Rows of samples; `ratio_of` names the row whose median is divided by each other's."""

    def __init__(self, title, unit, ratio_of=None, per_second=None):
        self.title = title
        self.unit = unit            # "s" or "MiB"
        self.ratio_of = ratio_of
        self.per_second = per_second  # MiB moved per run, for a throughput column
        self.rows = []              # (key, label, samples, compared with the reference)
        self.notes = []
        self.start = None           # the machine's state when the part began
        self.spread_limit = None    # a wider spread in a row that counts marks the part
        self.attempts = 1           # times the part ran (it runs again while too wide)

    def widest(self):
        """(spread, label) of the row that counts (the reference or a compared row) whose runs
        scatter most."""
        counted = [(spread(samples), label) for key, label, samples, compare in self.rows
                   if samples and (compare or key == self.ratio_of)]
        return max(counted, default=(0.0, ""))

    def too_wide(self):
        return self.spread_limit is not None and self.widest()[0] > self.spread_limit

    def add(self, key, label, samples, compare=True):
        self.rows.append((key, label, list(samples), compare))

    def median(self, key):
        for k, _, samples, _ in self.rows:
            if k == key and samples:
                return statistics.median(samples)
        return None

    def ratios(self):
        """[(label, updater median / this median)] for every row but the reference."""
        base = self.median(self.ratio_of) if self.ratio_of else None
        out = []
        for key, label, samples, compare in self.rows:
            if (base is not None and compare and key != self.ratio_of and samples
                    and statistics.median(samples) > 0):
                out.append((label, base / statistics.median(samples)))
        return out

    def lines(self):
        ratio_label = dict(self.ratios())
        head = f"{'':58}{'median':>10}{'min':>10}{'max':>10}{'spread':>8}"
        if self.per_second:
            head += f"{'MiB/s':>8}"
        if self.ratio_of:
            head += f"{'ratio':>8}"
        out = [self.title] + (["  " + self.start] if self.start else []) + [head]
        for _, label, samples, _ in self.rows:
            if not samples:
                out.append(f"  {label:56}{'(no result)':>10}")
                continue
            med = statistics.median(samples)
            line = f"  {label:56}" + "".join(_value(v, self.unit) for v in
                                             (med, min(samples), max(samples)))
            line += f"{spread(samples) * 100:7.0f}%"
            if self.per_second:
                line += f"{self.per_second / med:8.0f}" if med > 0 else f"{'':8}"
            if label in ratio_label:
                line += f"{ratio_label[label]:8.2f}"
            out.append(line)
        notes = list(self.notes)
        widest, label = self.widest()
        if self.too_wide():
            notes.append(f"SPREAD TOO WIDE TO TRUST after {self.attempts} run(s) of the part: "
                         f"{label.strip()} {widest * 100:.0f}% (limit "
                         f"{self.spread_limit * 100:.0f}%); run it again on a quieter machine")
        elif self.attempts > 1:
            notes.append(f"run {self.attempts} times: the spread of the earlier runs was too "
                         "wide")
        return out + ["  " + n for n in notes]

    def complete(self):
        return all(samples for _, _, samples, _ in self.rows)


def _value(v, unit):
    if unit == "MiB":
        return f"{v / 2**20:6.1f} MiB"
    if unit == "ms":
        return f"{v * 1000:7.1f} ms"
    return f"{v:8.3f} s"


def machine():
    """One paragraph on the machine: CPU, memory, disk, system, Wine, load."""
    cpu = "?"
    for line in Path("/proc/cpuinfo").read_text().splitlines():
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    mem_kib = 0
    for line in Path("/proc/meminfo").read_text().splitlines():
        if line.startswith("MemTotal:"):
            mem_kib = int(line.split()[1])
    disk = _output(["findmnt", "-n", "-o", "FSTYPE,SOURCE", "-T", str(Path.cwd())]) or "?"
    debian = Path("/etc/debian_version").read_text().strip() if Path(
        "/etc/debian_version").exists() else "?"
    wine = _output([wineenv.WINE64, "--version"]) or "?"
    load = ", ".join(f"{x:.1f}" for x in os.getloadavg())
    return (f"{cpu}, {os.cpu_count()} CPUs, {mem_kib / 2**20:.0f} GiB RAM; "
            f"{' on '.join(disk.split())}; Linux {platform.release()}, Debian {debian}, "
            f"{wine}; load average at start {load}")


def _output(args):
    try:
        return subprocess.run(args, capture_output=True, text=True, timeout=30).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return ""
