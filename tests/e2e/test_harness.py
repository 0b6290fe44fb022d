#!/usr/bin/env python3
"""The end-to-end harness's set-up checks, without Wine: a reg that fails, a file of the layout
that is not there, a display that has ended each stop the scenario as a set-up error that
names the step and its output, before the updater runs.

    python3 tests/e2e/test_harness.py
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path
from unittest import mock

sys.path.insert(0, str(Path(__file__).resolve().parent))

import faultmount  # noqa: E402
import harness  # noqa: E402
import scenarios  # noqa: E402
import toolset  # noqa: E402
import wineenv  # noqa: E402

USER = "C:\\users\\player\\"
FOLDERS = toolset.SpecialFolders(USER + "AppData\\Roaming", USER + "Documents")


class FakeEnv(wineenv.WineEnv):
    """A prefix folder without Wine or a display: each program run answers with the exit
    code and output that `answers` holds for its first argument after the program (reg's
    command), else 0 and nothing."""

    def __init__(self, root):
        super().__init__(root)
        for folder in (FOLDERS.appdata, FOLDERS.documents):
            self.host_path(folder).mkdir(parents=True)
        self.logs.mkdir()
        self.answers = {}
        self.programs = []

    def run(self, args, timeout, log, cwd=None):
        self.programs.append(args)
        code, output = self.answers.get(args[1] if len(args) > 1 else "", (0, ""))
        with open(self._log_path(log), "a") as out:
            out.write(output + "\n")
        self.check_alive()
        return code


class HarnessSetupTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = Path(folder.name)
        self.env = FakeEnv(root / "wine")
        updater = root / "Updater.exe"
        updater.write_bytes(b"MZ updater")
        tools = toolset.Tools("i686", root, updater, root / "driver.exe", root / "holder.exe",
                              root / "oracle.exe")
        self.harness = harness.Harness(self.env, tools, FOLDERS, root / "runs")
        self.sc = next(s for s in scenarios.TABLE if s.name == "update-saves-in-install-folder")

    def failed_step(self, **run):
        with self.assertRaises(wineenv.SetupError) as raised:
            self.harness.run(self.sc, **run)
        self.assertFalse(any("run" in args for args in self.env.programs),
                         "the driver ran after a failed set-up")
        return raised.exception

    def test_a_reg_that_fails_names_its_command_and_output(self):
        self.env.answers["add"] = (1, "reg: Access is denied")
        error = self.failed_step()
        self.assertIn("reg add " + harness.VELMIRA_KEY, error.step)
        self.assertIn("exit code 1: reg: Access is denied", error.output)

    def test_deleting_the_game_key_may_find_none_but_must_not_leave_it(self):
        self.env.answers["delete"] = (1, "reg: Unable to find the specified registry key")
        self.env.answers["query"] = (1, "")
        harness.set_game_key(self.env, "dir", self.sc.install_dir)
        self.env.answers["query"] = (0, harness.GAME_KEY)
        error = self.failed_step()
        self.assertIn("reg delete " + harness.GAME_KEY, error.step)
        self.assertIn("the key is still there: reg: Unable to find", error.output)

    def test_the_game_key_is_set_again_only_when_a_scenario_wants_another(self):
        no_key = next(s for s in scenarios.TABLE if s.registry == "no-key")
        regs = []
        for sc in (self.sc, self.sc, no_key, self.sc):
            del self.env.programs[:]
            self.harness.run(sc)
            regs.append([args[1] for args in self.env.programs if args[0] == "reg"])
        self.assertEqual(regs, [["delete", "add"], [], ["delete"], ["delete", "add"]])

    def test_a_file_of_the_layout_that_is_not_there(self):
        inst_ini = self.sc.install_dir + "inst.ini"
        error = self.failed_step(arrange=lambda m: m.env.host_path(inst_ini).unlink())
        self.assertEqual(error.step, "the files of the world")
        self.assertIn(inst_ini + ": the file of", error.output)

    def test_a_display_that_has_ended(self):
        self.env._xvfb = subprocess.Popen(["sh", "-c", "exit 3"])
        self.env._xvfb.wait()
        error = self.failed_step()
        self.assertEqual(error.step, "the display")
        self.assertIn("exit code 3", error.output)


# A stand-in for Debian's Python: answers the import check as told, and runs "faultfs" as a
# program that ends at once with the message a machine without FUSE gives.
FAKE_PYTHON = """#!/bin/sh
if [ "$1" = "-c" ]; then
  echo "ModuleNotFoundError: No module named 'fusepy'" >&2; exit {import_code}
fi
echo "fuse: device not found, try 'modprobe fuse' first" >&2
exit 1
"""


class ProgramStartTest(unittest.TestCase):
    """A program Wine could not start is started again; one that ran is taken as it ended."""

    FAKE_WINE = """#!/bin/sh
n=$(cat "$0.count"); echo $((n + 1)) > "$0.count"
if [ "$n" -lt "$UNSTARTED" ]; then
    echo "ShellExecuteEx が失敗: 内部エラーです。"; exit "$UNSTARTED_CODE"
fi
echo ran; exit "$CODE"
"""

    def test_starts(self):
        rows = [
            # name; times Wine prints that it could not start it, and with which exit code;
            # the program's own exit code; expected: starts, exit code returned
            ("started at once", 0, 1, 0, 1, 0),
            ("ran and failed: not run again", 0, 1, 1, 1, 1),
            ("not started twice", 2, 1, 0, 3, 0),
            ("never started", 5, 1, 0, 3, 1),
            # Wine's words from a program that ended well: it ran, so it is not run again.
            ("the words, then exit code 0", 1, 0, 0, 1, 0),
        ]
        for name, unstarted, unstarted_code, code, starts, returned in rows:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                wine = Path(folder) / "wine64"
                wine.write_text(self.FAKE_WINE)
                wine.chmod(0o755)
                count = Path(str(wine) + ".count")
                count.write_text("0")
                env = wineenv.WineEnv(folder)
                env.env = dict(os.environ, UNSTARTED=str(unstarted), CODE=str(code),
                               UNSTARTED_CODE=str(unstarted_code))
                log = Path(folder) / "program.log"
                with mock.patch.object(wineenv, "WINE64", str(wine)):
                    self.assertEqual(env.run(["program.exe"], 10, log), returned)
                self.assertEqual(count.read_text().strip(), str(starts))
                self.assertEqual(log.read_text().count("starting it again"), starts - 1)


@unittest.skipUnless(os.geteuid() == 0 and os.path.exists("/dev/fuse"),
                     "the checks before these need root and /dev/fuse")
class MountSetupTest(unittest.TestCase):
    """A faultfs that cannot be mounted stops the test as a set-up error that says why, and
    leaves nothing mounted."""

    def mount_error(self, import_code):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = Path(folder.name)
        python = root / "python3"
        python.write_text(FAKE_PYTHON.format(import_code=import_code))
        python.chmod(0o755)
        with mock.patch.object(faultmount, "DEBIAN_PYTHON", str(python)), \
                self.assertRaises(wineenv.SetupError) as raised:
            with faultmount.FaultFS(root / "fs", FakeEnv(root / "wine")):
                self.fail("mounted")
        self.assertFalse(faultmount.is_mounted(root / "fs" / "mnt"))
        self.assertEqual(raised.exception.step, "mounting faultfs")
        return raised.exception.output

    def test_without_fusepy(self):
        self.assertIn("cannot import fusepy (run scripts/install-deps.sh): ModuleNotFound",
                      self.mount_error(import_code=1))

    def test_a_file_system_that_does_not_come_up(self):
        self.assertIn("fuse: device not found", self.mount_error(import_code=0))


if __name__ == "__main__":
    unittest.main()
