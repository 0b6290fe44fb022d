#!/usr/bin/env python3
"""The end-to-end harness's set-up checks, without Wine: a reg that fails, a file of the layout
that is not there, a display that has ended each stop the scenario as a set-up error that
names the step and its output, before the updater runs.

    python3 tests/e2e/test_harness.py
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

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


if __name__ == "__main__":
    unittest.main()
