#!/usr/bin/env python3
"""The target-dependency check against a tiny build in which the fault is planted: it must
name the unwired consumer and a file made by two targets, and pass the wired build. Guards
against the check going blind, e.g. when a CMake version writes its Makefiles differently."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_target_deps  # noqa: E402


def configured(work, **options):
    build = Path(work) / "_".join(sorted(options)) if options else Path(work) / "plain"
    subprocess.run(["cmake", "-G", "Unix Makefiles", "-S", str(HERE / "fixture"), "-B", str(build)]
                   + [f"-D{name}=ON" for name in options],
                   check=True, stdout=subprocess.DEVNULL)
    return build


class CheckTargetDeps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_cases(self):
        cases = [
            ({}, ["consumer/CMakeFiles/consumer.dir needs drawn.txt,"
                  " made by CMakeFiles/producer.dir"]),
            ({"WIRED": 1}, []),
            ({"WIRED": 1, "TWO_MAKERS": 1}, ["drawn.txt is made by 2 targets"]),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                faults = check_target_deps.check(configured(self.work.name, **options))
                if not expected:
                    self.assertEqual(faults, [])
                for text in expected:
                    self.assertTrue(any(text in fault for fault in faults), (text, faults))


if __name__ == "__main__":
    unittest.main()
