#!/usr/bin/env python3
"""make bench: the real release Updater.exe under Wine against the floor the platform allows.

    python3 tests/bench/bench.py --build-dirs build/win32 build/win64 --host-build build/host
        [--runs 5] [--mib 1024] [--update-mib 256] [--saves 8192]
        [--host-files 256 512 ...] [--hash-mib 256]
        [--parts install,check,window,saves,start,host,hash] [--max-spread 0.1] [--reruns 1]
        [--warm-mib N] [--smoke]

Each measurement runs --runs times; the runs of the updater and of its floor programs take
turns (in a new order every round) so that a change in the machine's load hits them alike. A
first round warms the machine up (page cache, memory the virtual machine has not touched yet)
and is not counted. Before every run, and before each part, the disk is brought to rest: a
sync, then a wait until the kernel's dirty and write-back pages have drained; then a scratch
file as large as the package is written into the page cache and deleted, so that the run finds
memory at hand (tests/bench/settle.py says why). Each part notes
the load average and the dirty pages it started with; a part whose rows scatter more than
--max-spread (the middle half of a row's runs over its median) runs again, up to --reruns
times, and is marked when it is still too wide.
Prints a table of medians with ratios (the updater's median divided by the row's). Exit code
0 when every row got its numbers; --smoke runs tiny sizes once, for make test.

The installation and the package check run an Updater.exe built for the bench's own package
(random bytes, kept in the work folder) in a build folder of the work folder, made through
tests/e2e/package_build.py; the other parts use the build folder's, built for the test package.
"""

import argparse
import dataclasses
import os
import random
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))
sys.path.insert(0, str(HERE))

import layout  # noqa: E402
import methods  # noqa: E402
import package_build  # noqa: E402
import report  # noqa: E402
import settle  # noqa: E402
import toolset  # noqa: E402
import wineenv  # noqa: E402

REPO = HERE.parents[1]
HOST_FILES = (256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536)
PARTS = "install,check,window,saves,start,host,hash"
BENCH_TARGETS = ("Updater", "bench_floor", "bench_box", "bench_product_clear",
                 "bench_box_queries", "bench_product_install", "bench_product_install_nosha",
                 "bench_updater_without_sha", "bench_updater_without_window")
# The replacement code alone, as the updater runs it and without the SHA extensions.
PRODUCT_VARIANTS = (
    (None, "  the updater's ReplaceFileAtomically x 3 alone (Windows)"),
    ("nosha", "    the same as the updater, without the SHA extensions"),
)
# OpenSSL as on a processor without the SHA extensions: the SHA bit of CPUID leaf 7 masked.
OPENSSL_WITHOUT_SHA = ":~0x20000000"
SMOKE = dict(runs=1, mib=2, update_mib=1, saves=32, host_files=(256, 512), hash_mib=2,
             reruns=0)
# Beside Updater.exe in the package folder: the same updater, its check's window kept shut.
WITHOUT_WINDOW_EXE = "UpdaterWithoutWindow.exe"
WINDOW_BUDGET = 0.03  # what the window may cost the check's throughput


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--build-dirs", nargs="+", required=True,
                   help="Windows build folders (the i686 one is preferred)")
    p.add_argument("--host-build", required=True, help="host build folder")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--mib", type=int, default=1024, help="size of pac\\bn.tvp")
    p.add_argument("--update-mib", type=int, default=256, help="size of pac\\update1.tvp")
    p.add_argument("--saves", type=int, default=8192,
                   help="save files (.sd), and as many other files, in the save folder")
    p.add_argument("--host-files", type=int, nargs="+", default=HOST_FILES)
    p.add_argument("--hash-mib", type=int, default=256,
                   help="size of the buffer the SHA-256 throughput is measured on")
    p.add_argument("--work", default=str(REPO / "build" / "bench"))
    p.add_argument("--parts", default=PARTS, type=lambda v: v.split(","),
                   help="comma-separated, of " + PARTS + " (peak memory needs install,start)")
    p.add_argument("--max-spread", type=float, default=0.10,
                   help="widest spread a row of a part may have (middle half of its runs over "
                   "its median) before the part runs again")
    p.add_argument("--reruns", type=int, default=1,
                   help="times a part whose spread is too wide runs again")
    p.add_argument("--dirty-limit-mib", type=int, default=16,
                   help="dirty and write-back pages the disk may keep and count as at rest")
    p.add_argument("--warm-mib", type=int, default=None,
                   help="MiB written into the page cache and deleted just before every run "
                   "(default: the package's size; 0 for none)")
    p.add_argument("--smoke", action="store_true", help="tiny sizes, one run")
    args = p.parse_args()
    if args.smoke:
        for key, value in SMOKE.items():
            setattr(args, key, value)
    if args.warm_mib is None:
        args.warm_mib = args.mib + args.update_mib
    if args.reruns < 0 or args.max_spread <= 0 or args.dirty_limit_mib < 0 or args.warm_mib < 0:
        p.error("--reruns, --max-spread, --dirty-limit-mib and --warm-mib must not be negative")
    if min(args.runs, args.mib, args.update_mib, args.saves, args.hash_mib) < 1:
        p.error("runs, sizes and counts must be positive")
    if not set(args.parts) <= set(PARTS.split(",")):
        p.error("unknown part in --parts")
    if args.smoke and "window" in args.parts:
        # A package of a few MiB is checked before the window is due: nothing to time.
        args.parts.remove("window")
    return args


DIRTY_LIMIT_KIB = 16 * 1024  # set from --dirty-limit-mib
WARM = dict(folder=None, mib=0)  # set from --work and --warm-mib


def rest(warm=True):
    """The disk at rest: no write-back of an earlier run's (or anyone's) data during the next;
    then, with `warm`, the page cache's memory at hand, so that no run waits for the host to
    give it back."""
    state = settle.rest_disk(DIRTY_LIMIT_KIB)
    if warm and WARM["folder"]:
        settle.warm_page_cache(WARM["folder"], WARM["mib"])
    return state


def interleaved(runs, measures, prepare, check):
    """Runs every measure `runs` times, taking turns in a new order each round, after one
    round that is not counted; returns {name: [seconds]}."""
    samples = {name: [] for name in measures}
    names = list(measures)
    order = random.Random(len(names))  # the same orders in every bench
    for r in range(runs + 1):
        taken = {}
        for name in order.sample(names, len(names)):
            prepare(name)
            rest()
            taken[name] = measures[name]()
            check(name)
        label = f"round {r}/{runs}" if r else "warm-up"
        print(f"  {label}: " + ", ".join(f"{n} {taken[n]:.3f} s" for n in names), flush=True)
        if r:
            for name, seconds in taken.items():
                samples[name].append(seconds)
    return samples


def openssl_dgst(paths, without_sha=False):
    """Wall time of OpenSSL's SHA-256 of the files, on the host: the hash's floor; with
    `without_sha`, as on a processor without the SHA extensions."""
    mask = ["env", "OPENSSL_ia32cap=" + OPENSSL_WITHOUT_SHA] if without_sha else []
    return methods.shell(mask + ["openssl", "dgst", "-sha256", *paths])


def _without_sha_rows(s, samples, updater_label, floor_key, floor_label):
    """The rows of the updater built not to use the SHA extensions, against `floor_key` with
    OpenSSL masked the same way; its ratio in a note (the section's ratios are Updater.exe's)."""
    s.add("updater-without-sha", updater_label, samples["updater-without-sha"], compare=False)
    s.add("openssl-without-sha", "  openssl dgst -sha256, SHA masked (host)",
          samples["openssl-without-sha"], compare=False)
    floor = _sums(samples[floor_key], samples["openssl-without-sha"])
    s.add("floor-without-sha", floor_label, floor, compare=False)
    if floor and samples["updater-without-sha"]:
        ratio = statistics.median(samples["updater-without-sha"]) / statistics.median(floor)
        s.notes.append(f"without the SHA extensions, the bench build against its floor: "
                       f"{ratio:.2f}")


def bench_installation(args, runner, lay):
    mib = 2**20
    lay.lay_out(large=True)
    sizes = lay.sizes()
    pairs = [p for pair in lay.pairs for p in pair]
    hosts = [str(lay.host(p)) for p in pairs]
    cps = " && ".join("cp -- " + shlex.join(hosts[i:i + 2]) for i in range(0, len(hosts), 2))
    fsync = "sync -- " + shlex.join(hosts[1::2])
    final_boxes = []
    steps = []

    def durable():
        seconds, _, breakdown = runner.floor("durable", *pairs)
        steps.append(breakdown)
        return seconds

    def updater():
        seconds, box = runner.updater_to_final_box(layout.PACKAGE_DIR, timeout_s=900)
        final_boxes.append(box)
        return seconds

    measures = {
        "updater": updater,
        "copy": lambda: runner.floor("copy", *pairs)[0],
        "durable": durable,
        **{"product" + (f"-{v}" if v else ""): (
            lambda v=v: runner.product_install(*pairs, variant=v)[0])
           for v, _ in PRODUCT_VARIANTS},
        "cp": lambda: methods.shell(["sh", "-c", cps]),
        "cp+fsync": lambda: methods.shell(["sh", "-c", cps + " && " + fsync]),
        "openssl": lambda: openssl_dgst(lay.package_files()),
        "updater-without-sha": lambda: runner.updater_to_final_box(
            layout.PACKAGE_DIR, 900, layout.WITHOUT_SHA_EXE)[0],
        "openssl-without-sha": lambda: openssl_dgst(lay.package_files(), without_sha=True),
    }
    print("1. installation", flush=True)
    # The hash alone installs nothing.
    samples = interleaved(args.runs, measures, lambda _: lay.make_old(),
                          lambda name: name.startswith("openssl") or lay.check_installed())
    lay.clear()

    total = sum(sizes.values()) / mib
    s = report.Section(
        f"1. Installation over an existing one, second Yes to final box: pac\\bn.tvp "
        f"{sizes['bn.tvp'] / mib:.0f} MiB, pac\\update1.tvp {sizes['update1.tvp'] / mib:.0f} "
        f"MiB, inst.ini {sizes['inst.ini']} B, random bytes",
        "s", ratio_of="updater", per_second=total)
    s.add("updater", "Updater.exe", samples["updater"])
    s.add("copy", "(a) 3 x CopyFileA (Windows program)", samples["copy"])
    s.add("durable", "(b) 3 x CopyFileA to temp, flush, MoveFileExA", samples["durable"])
    for v, label in PRODUCT_VARIANTS:
        key = "product" + (f"-{v}" if v else "")
        s.add(key, label, samples[key], compare=v is None)
    s.add("cp", "(c) cp", samples["cp"])
    s.add("cp+fsync", "(d) cp, then fsync of each file", samples["cp+fsync"])
    s.add("openssl", "  openssl dgst -sha256 of the three files (host)", samples["openssl"],
          compare=False)
    s.add("durable+hash", "(e) (b) + openssl dgst: a checked durable copy",
          _sums(samples["durable"], samples["openssl"]))
    _without_sha_rows(s, samples, "Updater.exe without the SHA extensions (bench build)",
                      "durable", "(e') (b) + openssl dgst, SHA masked")
    steps = steps[-args.runs:]  # the warm-up round's left out, as in the samples
    if steps:
        s.notes.append("(b) by step, medians: " + ", ".join(
            f"{name} {statistics.median(d[name] for d in steps):.3f} s"
            for name in ("copy", "flush", "rename")))
    return s, final_boxes[-args.runs:]


def _sums(first, second):
    """Round by round: the time of two runs one after the other."""
    return [a + b for a, b in zip(first, second)]


def bench_package_check(args, runner, lay):
    lay.lay_out(large=True)
    measures = {
        "updater": lambda: runner.updater_first_box(layout.PACKAGE_DIR)[0],
        "small": lambda: runner.updater_first_box(layout.SMALL_PACKAGE_DIR)[0],
        "openssl": lambda: openssl_dgst(lay.package_files()),
        "updater-without-sha": lambda: runner.updater_first_box(
            layout.PACKAGE_DIR, layout.WITHOUT_SHA_EXE)[0],
        "openssl-without-sha": lambda: openssl_dgst(lay.package_files(), without_sha=True),
    }
    print("2. package check", flush=True)
    samples = interleaved(args.runs, measures, lambda _: None, lambda _: None)
    total = sum(lay.sizes().values()) / 2**20
    lay.clear()
    s = report.Section(
        f"2. Package check, process start to first question: the package of 1. "
        f"({total:.0f} MiB)", "s", ratio_of="updater", per_second=total)
    s.add("updater", "Updater.exe", samples["updater"])
    s.add("small", "  Updater.exe on the test package (a few bytes)", samples["small"],
          compare=False)
    s.add("openssl", "  openssl dgst -sha256 of the three files (host)", samples["openssl"],
          compare=False)
    s.add("start+hash", "the same start + openssl dgst",
          _sums(samples["small"], samples["openssl"]))
    _without_sha_rows(s, samples, "Updater.exe without the SHA extensions (bench build)",
                      "small", "the same start + openssl dgst, SHA masked")
    return s


def bench_check_window(args, runner, lay, without_window):
    """The package check's window: how soon it shows for the large package, and what it costs
    the check, against the same updater whose window can never open."""
    lay.lay_out(large=True)
    shutil.copyfile(without_window, lay.host(layout.PACKAGE_DIR + WITHOUT_WINDOW_EXE))
    windows = []

    def updater():
        window, question = runner.updater_check_window(layout.PACKAGE_DIR)
        windows.append(window)
        return question

    measures = {
        "updater": updater,
        "without-window": lambda: runner.updater_first_box(
            layout.PACKAGE_DIR, WITHOUT_WINDOW_EXE)[0],
        "small": lambda: runner.updater_first_box(layout.SMALL_PACKAGE_DIR)[0],
    }
    print("2b. package check's window", flush=True)
    samples = interleaved(args.runs, measures, lambda _: None, lambda _: None)
    total = sum(lay.sizes().values()) / 2**20
    lay.clear()
    windows = windows[-args.runs:]  # the warm-up round's left out
    # The one ratio: the whole run with the window against the same run without it.
    s = report.Section(
        f"2b. Package check's window: the package of 1. ({total:.0f} MiB)", "s",
        ratio_of="updater")
    # A package checked within the window's delay never shows it: no row then, only the note.
    if any(w is not None for w in windows):
        s.add("window", "start to first window", [w for w in windows if w is not None],
              compare=False)
    s.add("updater", "start to first question, window shown", samples["updater"])
    s.add("without-window", "start to first question, no window (bench build)",
          samples["without-window"])
    s.add("small", "  Updater.exe on the test package (a few bytes)", samples["small"],
          compare=False)
    if None in windows:
        s.notes.append(f"the window did not show in {windows.count(None)} of {len(windows)} "
                       f"runs: the check was done in half a second")
    start = statistics.median(samples["small"])
    checks = {key: statistics.median(samples[key]) - start
              for key in ("updater", "without-window")}
    if min(checks.values()) > 0:
        shown, unseen = (total / checks[key] for key in ("updater", "without-window"))
        cost = 1 - shown / unseen
        verdict = "within" if cost <= WINDOW_BUDGET else "OVER"
        s.notes.append(f"check throughput: {shown:.0f} MiB/s with the window, {unseen:.0f} "
                       f"MiB/s without it; the window costs {cost * 100:.1f} % ({verdict} the "
                       f"budget of {WINDOW_BUDGET * 100:.0f} %)")
    return s


def bench_save_clearing(args, runner, lay):
    lay.lay_out(large=False)
    count = args.saves
    aside = {"updater-empty"}
    folder = layout.SAVE_DIR.rstrip("\\")
    steps = []

    def product():
        seconds, _, breakdown = runner.product_clear(folder)
        steps.append(breakdown)
        return seconds

    def prepare(name):
        lay.make_old()
        lay.fill_saves(count)
        if name in aside:
            lay.set_saves_aside()

    def check(name):
        if name in aside:
            lay.put_saves_back()
            return
        lay.check_saves_cleared(count)
        if name.startswith("updater"):
            lay.check_installed()

    measures = {
        "updater": lambda: runner.updater_to_final_box(layout.PACKAGE_DIR, 120)[0],
        "updater-empty": lambda: runner.updater_to_final_box(layout.PACKAGE_DIR, 120)[0],
        "find": lambda: methods.shell(["find", str(lay.saves), "-maxdepth", "1", "-iname",
                                       "*.sd", "-delete"]),
        "floor": lambda: runner.floor("clear", folder)[0],
        "floor-lower": lambda: runner.floor("clear", folder.lower())[0],
        "product": product,
    }
    print("3. save clearing", flush=True)
    samples = interleaved(args.runs, measures, prepare, check)
    lay.clear()

    s = report.Section(
        f"3. Save clearing, second Yes to final box: {count} .sd files and {count} others "
        f"in the save folder, tiny game files", "s", ratio_of="updater")
    s.add("updater", "Updater.exe", samples["updater"])
    s.add("updater-empty", "  Updater.exe, empty save folder (its other work)",
          samples["updater-empty"], compare=False)
    clearing = [a - b for a, b in zip(samples["updater"], samples["updater-empty"])]
    s.add("clearing", "  difference: Updater.exe's save clearing", clearing, compare=False)
    s.add("find", "find -maxdepth 1 -iname '*.sd' -delete", samples["find"])
    s.add("floor", "FindFirstFileA/FindNextFileA + DeleteFileA (Windows)", samples["floor"])
    s.add("floor-lower", "  the same, folder lower-cased as ListFiles gives it",
          samples["floor-lower"], compare=False)
    s.add("product", "the updater's ListFiles + DeleteFileA (Windows)", samples["product"])
    steps = steps[-args.runs:]
    if steps:
        s.notes.append("the updater's ListFiles + DeleteFileA by step, medians: " + ", ".join(
            f"{name} {statistics.median(d[name] for d in steps):.3f} s"
            for name in ("list", "delete")))
    floor = s.median("floor")
    if floor:
        s.notes.append(f"save clearing alone (the difference) against the Windows program: "
                       f"{statistics.median(clearing) / floor:.2f}")
    return s


# Beside the one-box programs' copies: the updater's own manifest, which asks for the
# common controls' visual styles (and so loads them for the box), as a file of its own.
BOX_DIR = "C:\\Boxes\\"
MANIFEST = REPO / "res" / "updater.manifest"


def bench_first_box(args, runner, lay):
    lay.lay_out(large=False)
    memory = []
    boxes = lay.host(BOX_DIR)
    boxes.mkdir(parents=True, exist_ok=True)
    for exe in (runner.box_exe, runner.box_queries_exe):
        shutil.copyfile(exe, boxes / exe.name)
        shutil.copyfile(MANIFEST, boxes / (exe.name + ".manifest"))

    def minimal():
        seconds, box = runner.minimal_box(layout.PACKAGE_DIR)
        memory.append(box)
        return seconds

    measures = {
        "updater": lambda: runner.updater_first_box(layout.PACKAGE_DIR)[0],
        "box": minimal,
        "box-manifest": lambda: runner.minimal_box(
            layout.PACKAGE_DIR, BOX_DIR + runner.box_exe.name)[0],
        "box-queries": lambda: runner.minimal_box(
            layout.PACKAGE_DIR, BOX_DIR + runner.box_queries_exe.name)[0],
    }
    print("4. start to first box", flush=True)
    samples = interleaved(args.runs, measures, lambda _: None, lambda _: None)
    lay.clear()
    s = report.Section("4. Process start to first box, test package", "s", ratio_of="updater")
    s.add("updater", "Updater.exe (first confirmation)", samples["updater"])
    s.add("box", "bench_box.exe: MessageBoxA and nothing else", samples["box"])
    s.add("box-manifest", "  the same with the updater's manifest (visual styles)",
          samples["box-manifest"])
    s.add("box-queries", "  and first the registry and both special folders",
          samples["box-queries"])
    return s, memory[-args.runs:]


def memory_section(updater_boxes, minimal_boxes):
    s = report.Section("5. Peak memory (GetProcessMemoryInfo at the box)", "MiB",
                       ratio_of="updater")
    s.add("updater", "Updater.exe, peak working set, installation",
          [b.peak_working_set for b in updater_boxes])
    s.add("box", "bench_box.exe, peak working set", [b.peak_working_set for b in minimal_boxes])
    s.add("updater-private", "Updater.exe, peak private bytes, installation",
          [b.peak_pagefile for b in updater_boxes], compare=False)
    s.add("box-private", "bench_box.exe, peak private bytes",
          [b.peak_pagefile for b in minimal_boxes], compare=False)
    return s


def bench_host(args):
    exe = Path(args.host_build).resolve() / "tests" / "bench" / "list_files_bench"
    if not exe.exists():
        raise SystemExit(f"missing {exe}: build the host preset first")
    cmd = [str(exe), str(Path(args.work) / "host"), str(args.runs)] + [str(n) for n in
                                                                       args.host_files]
    print("6. host ListFiles", flush=True)
    done = subprocess.run(cmd, capture_output=True, text=True, timeout=3600)
    if done.returncode != 0:
        raise methods.BenchError("list_files_bench failed: " + done.stderr.strip())
    rows = []
    for line in done.stdout.splitlines():
        v = line.split()
        rows.append((int(v[1]), int(v[3]) / 1000, int(v[5]) / 1000, int(v[7])))
    lines = ["6. Host build (stand-in platform, debug build): ListFiles of N \".sd\" files, "
             "medians",
             f"  {'files':>7}{'unsorted':>13}{'sorted':>13}{'sorted/unsorted':>17}"]
    for n, unsorted, sorted_, sorted_runs in rows:
        once = "  (sorted timed once)" if sorted_runs < args.runs else ""
        lines.append(f"  {n:7d}{unsorted:10.1f} ms{sorted_:10.1f} ms{sorted_ / unsorted:17.1f}"
                     + once)
    # The smallest N from which on sorting always costs more than the listing itself.
    knee = None
    for n, unsorted, sorted_, _ in reversed(rows):
        if sorted_ < 2 * unsorted:
            break
        knee = n
    if knee:
        lines.append(f"  the exchange sort costs more than the listing from {knee} files on; "
                     "each doubling of N then about quadruples it")
    lines.append("  the updater lists the save folder unsorted")
    return lines, bool(rows) and len(rows) == len(args.host_files)


# The modes of the hash part: each of the updater's compressions against OpenSSL on the same
# processor as it would be without what that compression does not use, OpenSSL's own dispatch
# masked through OPENSSL_ia32cap (leaf 1 EDX:ECX, then leaf 7 EBX): SHA is bit 29 of leaf 7, AVX2
# bit 5 and BMI2 bit 8; AVX bit 28 of ECX (60 of the first word), SSSE3 bit 9 of ECX (41). OpenSSL
# takes its AVX code on Intel processors only, its SSSE3 code elsewhere; without SSSE3 its
# hand-written integer code, the peer of the portable compression.
HASH_MODES = [
    # label, the updater's compressions measured in it, OPENSSL_ia32cap or None
    ("SHA extensions", ("extensions",), None),
    ("AVX2 and BMI2, no SHA", ("avx2",), ":~0x20000000"),
    ("AVX, no AVX2, no SHA", ("avx",), ":~0x20000120"),
    ("SSSE3, no AVX, no SHA", ("ssse3",), "~0x1000000000000000:~0x20000120"),
    ("no SSSE3: integer only", ("portable",), "~0x1000020000000000:~0x20000120"),
]


def _hash_rows(out):
    """{method: (median MB/s, best MB/s, digest)} of a hash_bench output file."""
    return {v[0]: (float(v[2]), float(v[4]), v[6])
            for v in (line.split() for line in out.read_text().splitlines())}


def bench_hash(args, env, tools):
    """SHA-256 throughput on one buffer: hash_bench on the host, once per mode (each of the
    updater's compressions beside OpenSSL masked to the same processor features), OpenSSL's
    32-bit code in the same modes, then the Windows build's hash_bench under Wine on every
    compression. Returns (lines, every row measured and every digest the same)."""
    host_exe = Path(args.host_build).resolve() / "tests" / "bench" / "hash_bench"
    openssl32_exe = Path(args.host_build).resolve() / "tests" / "bench" / "openssl32"
    wine_exe = tools.build_dir / "tests" / "bench" / "hash_bench.exe"
    for exe in (host_exe, openssl32_exe, wine_exe):
        if not exe.exists():
            raise SystemExit(f"missing {exe}: build its preset first")
    print("7. SHA-256 throughput", flush=True)
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    sizes = [str(args.hash_mib), str(args.runs)]
    host = []
    for number, (_, compressions, mask) in enumerate(HASH_MODES):
        environment = dict(os.environ)
        environment.pop("OPENSSL_ia32cap", None)  # set but empty, it would mask everything
        if mask:
            environment["OPENSSL_ia32cap"] = mask
        measured = {}
        for exe, extra in ((host_exe, [",".join(compressions + ("openssl",))]),
                           (openssl32_exe, [])):
            out = work / f"hash-{exe.name}-{number}.txt"
            out.unlink(missing_ok=True)
            done = subprocess.run([str(exe), str(out)] + sizes + extra, capture_output=True,
                                  text=True, timeout=3600, env=environment)
            if done.returncode != 0:
                raise methods.BenchError(f"{exe.name} failed: " + done.stderr.strip())
            measured.update(_hash_rows(out))
        host.append(measured)
    wine_out = work / "hash-wine.txt"
    wine_out.unlink(missing_ok=True)
    code = env.run([wine_exe, env.windows_path(wine_out)] + sizes, timeout=3600,
                   log=work / "hash-wine.log")
    if code != 0:
        raise methods.BenchError(f"hash_bench.exe failed (code {code}); see {work}/hash-wine.log")
    wine = _hash_rows(wine_out)

    lines = [f"7. SHA-256 over one {args.hash_mib} MiB buffer in memory, MB/s (MB = 10^6 bytes), "
             f"best of {args.runs} run{'s' if args.runs > 1 else ''} and median; ratio = row's "
             "best / OpenSSL's best in the same mode: x86-64 against 64-bit OpenSSL (host), "
             f"Wine {tools.arch} against 32-bit OpenSSL (host, -m32) and against 64-bit",
             f"  {'mode (OpenSSL masked to it)':29}{'compression':12}{'OpenSSL 64':>14}"
             f"{'x86-64':>14}{'ratio':>7}{'OpenSSL 32':>14}{'Wine ' + tools.arch:>14}"
             f"{'/32':>7}{'/64':>7}"]

    def cell(measured, name):
        return f"{measured[name][1]:7.0f} ({measured[name][0]:4.0f})" if name in measured else \
            f"{'-':>14}"

    def ratio(measured, name, openssl):
        return f"{measured[name][1] / openssl:7.2f}" if name in measured and openssl else \
            f"{'':7}"

    complete = True
    for (label, compressions, _), measured in zip(HASH_MODES, host):
        openssl = measured.get("openssl", (0.0, 0.0, ""))[1]
        openssl32 = measured.get("openssl32", (0.0, 0.0, ""))[1]
        complete = complete and "openssl" in measured and "openssl32" in measured
        for name in compressions:
            lines.append(f"  {label:29}{name:12}{cell(measured, 'openssl')}"
                         f"{cell(measured, name)}{ratio(measured, name, openssl)}"
                         f"{cell(measured, 'openssl32')}{cell(wine, name)}"
                         f"{ratio(wine, name, openssl32)}{ratio(wine, name, openssl)}")
            label = ""
    unable = [name for _, compressions, _ in HASH_MODES for name in compressions
              if name not in wine]
    if unable:
        lines.append("  this processor cannot run: " + ", ".join(unable))
    digests = {row[2] for measured in host + [wine] for row in measured.values()}
    if len(digests) != 1:
        lines.append("  the digests differ: " + ", ".join(sorted(digests)))
    complete = complete and "portable" in wine and len(digests) == 1
    return lines, complete


def run_part(args, measure):
    """Runs one part (`measure` returns its Section, or a tuple that starts with it) with the
    disk at rest, noting the machine's state at its start; runs it again while a row that
    counts scatters more than --max-spread, up to --reruns times, and keeps the narrowest."""
    best = None
    for attempt in range(1, args.reruns + 2):
        # Only to note the machine's state: each run of the part warms the cache before it.
        start = settle.describe(rest(warm=False))
        result = measure()
        section = result[0] if isinstance(result, tuple) else result
        section.start = start
        section.spread_limit = args.max_spread
        if best is None or section.widest()[0] < best[0].widest()[0]:
            best = (section, result)
        best[0].attempts = attempt
        if not section.too_wide() or attempt > args.reruns:
            break
        widest, label = section.widest()
        print(f"  spread too wide ({label.strip()} {widest * 100:.0f}%): the part runs again",
              flush=True)
    return best[1]


def main():
    global DIRTY_LIMIT_KIB
    args = parse_args()
    DIRTY_LIMIT_KIB = args.dirty_limit_mib * 1024
    Path(args.work).mkdir(parents=True, exist_ok=True)
    WARM.update(folder=args.work, mib=args.warm_mib)
    with settle.reporting_held() as memory:
        return measure_and_report(args, memory)


def measure_and_report(args, memory):
    """Runs the parts and prints the table; `memory` says what was done about the virtual
    machine's free page reporting."""
    started = time.monotonic()
    machine = report.machine()
    notes = []
    sections = []
    with wineenv.WineEnv(Path(args.work) / "wine") as env:
        tools, folders = toolset.choose(env, args.build_dirs, log=notes.append)
        notes = [n for n in notes if n.startswith("NOTE")]  # the fallback, if any
        work = Path(args.work)
        mib = 2**20
        package = layout.make_package(work / "package", {
            "inst.ini": 4096, "pac\\bn.tvp": args.mib * mib,
            "pac\\update1.tvp": args.update_mib * mib})
        print(f"building Updater.exe for the bench's package ({tools.arch})", flush=True)
        try:
            built = package_build.build(tools.arch, package, work / f"exe-{tools.arch}",
                                        BENCH_TARGETS, log=work / "exe-build.log")
        except package_build.BuildError as e:
            print(f"bench: {e}", file=sys.stderr)
            return 1
        bench_tools = dataclasses.replace(tools, build_dir=built, updater=built / "Updater.exe")
        runner = methods.Runner(env, bench_tools, work / "runs")
        lay = layout.Layout(env, tools, folders, package, bench_tools.updater,
                            built / "tests" / "bench" / "bench_updater_without_sha.exe")
        try:
            final_boxes, minimal_boxes = [], []
            if "install" in args.parts:
                install, final_boxes = run_part(
                    args, lambda: bench_installation(args, runner, lay))
                sections.append(install)
            if "check" in args.parts:
                sections.append(run_part(args, lambda: bench_package_check(args, runner, lay)))
            if "window" in args.parts:
                sections.append(run_part(args, lambda: bench_check_window(
                    args, runner, lay,
                    built / "tests" / "bench" / "bench_updater_without_window.exe")))
            if "saves" in args.parts:
                sections.append(run_part(args, lambda: bench_save_clearing(args, runner, lay)))
            if "start" in args.parts:
                first, minimal_boxes = run_part(args, lambda: bench_first_box(args, runner, lay))
                sections.append(first)
            if final_boxes and minimal_boxes:
                sections.append(memory_section(final_boxes, minimal_boxes))
            hash_lines, hash_ok = [], True
            if "hash" in args.parts:
                start = settle.describe(rest())
                hash_lines, hash_ok = bench_hash(args, env, tools)
                hash_lines.insert(1, "  " + start)
        except (methods.BenchError, RuntimeError) as e:
            print(f"bench: {e}", file=sys.stderr)
            return 1
        finally:
            lay.clear()
    host_lines, host_ok = [], True
    if "host" in args.parts:
        try:
            start = settle.describe(rest())
            host_lines, host_ok = bench_host(args)
            host_lines.insert(1, "  " + start)
        except methods.BenchError as e:
            print(f"bench: {e}", file=sys.stderr)
            return 1

    print()
    print(f"Updater.exe against the platform's floor: {wineenv.shown(tools.updater)}"
          f" ({tools.arch}), medians of {args.runs} interleaved run{'s' if args.runs > 1 else ''}; "
          "ratio = Updater.exe / row")
    for note in notes:
        print(note)
    print("machine: " + machine)
    print(memory)
    for s in sections:
        print()
        print("\n".join(s.lines()))
    if host_lines:
        print()
        print("\n".join(host_lines))
    if hash_lines:
        print()
        print("\n".join(hash_lines))
    ratios = [(r, f"{s.title.split(',')[0]}: {label.strip()}")
              for s in sections for label, r in s.ratios()]
    if ratios:
        worst = max(ratios)
        print(f"\nhighest ratio: {worst[0]:.2f} ({worst[1]})")
    wide = [s.title.split(",")[0].split(":")[0] for s in sections if s.too_wide()]
    if wide:
        print("spread too wide to trust, run again: " + "; ".join(wide))
    print(f"bench took {time.monotonic() - started:.0f} s")
    complete = (all(s.complete() for s in sections) and host_ok and hash_ok
                and (ratios or not sections))
    if not complete:
        print("bench: some rows have no result", file=sys.stderr)
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
