"""The machine the benchmark runs on, inside the Wine prefix: an installed game, the update
package beside Updater.exe, and a save folder; reset between timed runs and checked after each.

Two packages: the bench's own (large random files, with an Updater.exe built for it) and the
project's small test package (with the build folder's Updater.exe, built for that one).
"""

import os
import shutil
from pathlib import Path

import harness
import installation

INSTALL_DIR = "C:\\MORVALE\\Velmira\\"
PACKAGE_DIR = "C:\\Update\\"
# The small test package beside the large one, for the start of an updater that hashes almost
# nothing.
SMALL_PACKAGE_DIR = "C:\\UpdateSmall\\"
# Beside Updater.exe in PACKAGE_DIR: the same updater built to run without the SHA extensions.
WITHOUT_SHA_EXE = "UpdaterWithoutSha.exe"
# Save mode 0 (the game's default settings file): the saves lie in the install folder.
SAVE_DIR = INSTALL_DIR + "save\\"
# How much of each installed file is overwritten to make it "old" again, and compared after.
MARK_BYTES = 4096
_CHUNK = 16 << 20


class Layout:
    def __init__(self, env, tools, folders, package, package_updater, without_sha):
        """`package`: host folder of the bench's package; `package_updater`: the Updater.exe
        built for it, `without_sha` the same built not to use the SHA extensions.
        tools.updater is built for the test package."""
        self.env = env
        self.tools = tools
        self.package = Path(package)
        self.package_updater = package_updater
        self.without_sha = without_sha
        self.machine = installation.Machine(env, folders)
        # (source in the package, destination in the installation), Windows paths.
        self.pairs = [(PACKAGE_DIR + "data\\" + name, INSTALL_DIR + name)
                      for name in installation.UPDATED_FILES]
        self.saves = env.host_path(SAVE_DIR)

    def host(self, windows_path):
        return self.env.host_path(windows_path)

    def lay_out(self, large):
        """A fresh installation and package. With `large`, the bench's package with its
        updater, its files in the installation too but for the first MARK_BYTES, and the test
        package in SMALL_PACKAGE_DIR; else the test package with its updater and tiny game
        files."""
        m = self.machine
        m.reset()
        m.install_game(INSTALL_DIR)
        m.write(SAVE_DIR)
        m.put_package(PACKAGE_DIR, self.package_updater if large else self.tools.updater)
        harness.set_game_key(self.env, "dir", INSTALL_DIR)
        if large:
            for (source, destination), name in zip(self.pairs, installation.UPDATED_FILES):
                shutil.copyfile(self.package / name.replace("\\", "/"), self.host(source))
                shutil.copyfile(self.host(source), self.host(destination))
            m.put_package(SMALL_PACKAGE_DIR, self.tools.updater)
            shutil.copyfile(self.without_sha, self.host(PACKAGE_DIR + WITHOUT_SHA_EXE))
        self.make_old()

    def package_files(self):
        """Host paths of the laid-out package's three files."""
        return [str(self.host(source)) for source, _ in self.pairs]

    def clear(self):
        """Removes everything laid out, the big files with it."""
        self.machine.reset()

    def sizes(self):
        """{file name: size in bytes} of the package's files."""
        return {_name(source): self.host(source).stat().st_size for source, _ in self.pairs}

    # -- installed files ---------------------------------------------------------------------

    def make_old(self):
        for _, destination in self.pairs:
            with open(self.host(destination), "r+b") as f:
                f.write(b"old!" * (MARK_BYTES // 4))

    def check_installed(self):
        """Raises unless every installed file has the package's size and first bytes."""
        for source, destination in self.pairs:
            src, dst = self.host(source), self.host(destination)
            if src.stat().st_size != dst.stat().st_size or _head(src) != _head(dst):
                raise RuntimeError(f"{destination} does not hold the package's file")

    # -- save folder -------------------------------------------------------------------------

    def fill_saves(self, count):
        """`count` files ending in ".sd" and `count` other files in the save folder."""
        self.saves.mkdir(parents=True, exist_ok=True)
        for i in range(count):
            for name in (f"s{i:05d}.sd", f"s{i:05d}.dat"):
                path = self.saves / name
                if not path.exists():
                    path.write_bytes(b"save data %d\n" % i)

    def check_saves_cleared(self, count):
        names = os.listdir(self.saves)
        left = sum(1 for n in names if n.lower().endswith(".sd"))
        if left or len(names) != count:
            raise RuntimeError(f"save folder holds {left} .sd files and {len(names) - left} "
                               f"others, expected 0 and {count}")

    def set_saves_aside(self):
        """Swaps in an empty save folder; put_saves_back restores the full one."""
        self.saves.rename(self.saves.with_name("save.aside"))
        self.saves.mkdir()

    def put_saves_back(self):
        self.saves.rmdir()
        self.saves.with_name("save.aside").rename(self.saves)


def _name(windows_path):
    return windows_path.rsplit("\\", 1)[-1]


def make_package(folder, sizes):
    """The bench's package in host `folder`: {updated file: size in bytes} of random bytes,
    incompressible, so no layer below can make the copy cheaper than it is. Files that already
    have their size are kept, so the updater built for them need not be rebuilt."""
    folder = Path(folder)
    for name, size in sizes.items():
        path = folder / name.replace("\\", "/")
        if path.exists() and path.stat().st_size == size:
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        with open(path, "wb") as f:
            left = size
            while left:
                n = min(left, _CHUNK)
                f.write(os.urandom(n))
                left -= n
    return folder


def _head(path):
    with open(path, "rb") as f:
        return f.read(MARK_BYTES)
