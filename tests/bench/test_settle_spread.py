"""The bench's trust in its own numbers: the disk brought to rest before a run, memory at hand
for it, and a part marked when its runs scatter too widely to give a median worth comparing."""

import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

import report  # noqa: E402
import settle  # noqa: E402

os_write = settle.os.write


class FakeKernel:
    """Dirty pages that drain by `per_sync` KiB at each sync; a clock that the waits advance."""

    def __init__(self, dirty, per_sync):
        self.dirty = dirty
        self.per_sync = per_sync
        self.now = 0.0
        self.syncs = 0

    def sync(self):
        self.syncs += 1
        self.dirty = max(0, self.dirty - self.per_sync)

    def pending(self):
        return self.dirty, 0

    def sleep(self, seconds):
        self.now += seconds


class RestDiskTest(unittest.TestCase):
    def rest(self, kernel, limit_kib=100, timeout_s=5.0):
        return settle.rest_disk(limit_kib, timeout_s, pending=kernel.pending, sync=kernel.sync,
                                sleep=kernel.sleep, clock=lambda: kernel.now)

    def test_waits_until_the_pages_have_drained(self):
        kernel = FakeKernel(dirty=1000, per_sync=300)
        waited, dirty, _, rested = self.rest(kernel)
        self.assertTrue(rested)
        self.assertLessEqual(dirty, 100)
        self.assertEqual(kernel.syncs, 3)  # 700, 400, 100
        self.assertAlmostEqual(waited, 0.4)

    def test_a_disk_that_never_drains_is_reported_not_waited_for_forever(self):
        kernel = FakeKernel(dirty=10**9, per_sync=0)
        waited, dirty, _, rested = self.rest(kernel, timeout_s=2.0)
        self.assertFalse(rested)
        self.assertGreaterEqual(waited, 2.0)
        self.assertIn("did not come to rest", settle.describe((waited, dirty, 0, rested)))

    def test_reads_dirty_and_writeback_from_meminfo(self):
        path = Path(self.id() + ".meminfo")
        self.addCleanup(path.unlink)
        path.write_text("MemTotal: 100 kB\nDirty:            1234 kB\nWriteback:  56 kB\n"
                        "WritebackTmp: 9 kB\n")
        self.assertEqual(settle.pending_kib(path), (1234, 56))


class MemoryAtHandTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)

    def test_the_scratch_file_is_written_whole_and_left_nowhere(self):
        written = []

        def write(fd, block):
            written.append(len(block))
            return os_write(fd, block)

        for mib in (0, 3):
            with self.subTest(mib=mib):
                written.clear()
                settle.warm_page_cache(self.folder, mib, write=write)
                self.assertEqual(sum(written), mib << 20)
                self.assertEqual(list(self.folder.iterdir()), [])

    def held(self, content, body=lambda: None):
        setting = self.folder / "min_free_ms"
        setting.unlink(missing_ok=True)
        if content is not None:
            setting.write_text(content)
        with settle.reporting_held(60000, setting) as line:
            during = setting.read_text() if setting.exists() else None
            body()
        after = setting.read_text() if setting.exists() else None
        return line, during, after

    def test_freed_memory_is_held_during_the_bench_and_the_setting_restored(self):
        line, during, after = self.held("0\n")
        self.assertEqual((during, after), ("60000\n", "0\n"))
        self.assertIn("kept during the bench", line)

    def test_the_setting_is_restored_when_the_bench_fails(self):
        def fail():
            raise RuntimeError("a part failed")
        with self.assertRaises(RuntimeError):
            self.held("250\n", fail)
        self.assertEqual((self.folder / "min_free_ms").read_text(), "250\n")

    def test_a_longer_hold_or_none_at_all_is_left_as_it_is(self):
        for content, said in (("120000\n", "already kept"), (None, "none here")):
            with self.subTest(content=content):
                line, during, after = self.held(content)
                self.assertEqual((during, after), (content, content))
                self.assertIn(said, line)


class SpreadTest(unittest.TestCase):
    def section(self, reference, other):
        s = report.Section("1. part", "s", ratio_of="updater")
        s.spread_limit = 0.10
        s.add("updater", "Updater.exe", reference)
        s.add("floor", "the floor", other)
        s.add("aside", "not compared", [1.0, 5.0, 9.0, 2.0, 7.0], compare=False)
        return s

    def test_which_parts_are_too_wide(self):
        steady = [1.00, 1.01, 0.99, 1.02, 1.00]
        rows = [
            ("steady rows", steady, steady, False),
            # One stray run among five leaves the middle half and the median alone.
            ("one stray run", [1.00, 1.01, 0.99, 3.50, 1.00], steady, False),
            ("a reference whose runs disagree", [1.0, 1.3, 0.8, 1.5, 1.1], steady, True),
            ("a compared row whose runs disagree", steady, [0.5, 0.9, 0.6, 0.8, 0.7], True),
            ("a single run", [1.0], [2.0], False),
        ]
        for name, reference, other, wide in rows:
            with self.subTest(name):
                s = self.section(reference, other)
                self.assertEqual(s.too_wide(), wide)
                marked = any("SPREAD TOO WIDE" in line for line in s.lines())
                self.assertEqual(marked, wide)


if __name__ == "__main__":
    unittest.main()
