"""The test machine with the install folder, its save folder and the update package on a
mounted file system of the test's (faultfs or tmpfs): the prefix's C:\\MORVALE and C:\\Update
are links into it, so the updater reaches them with its usual paths."""

from pathlib import Path

import installation
from scenarios import INSTALL_DIR, PACKAGE_DIR

TOP_FOLDERS = tuple(path.split("\\")[1] for path in (INSTALL_DIR, PACKAGE_DIR))


class MountedMachine(installation.Machine):
    """installation.Machine whose game and package lie in the folder `place`."""

    def __init__(self, env, folders, package, place):
        self.place = Path(place).resolve()
        super().__init__(env, folders, package)
        self._baseline -= set(TOP_FOLDERS)  # links another machine may have left

    def _inside_prefix(self, path):
        if Path(path).resolve().is_relative_to(self.place):
            return path
        return super()._inside_prefix(path)

    def reset(self):
        super().reset()  # removes the links, as anything else on drive C
        for entry in self.place.iterdir():
            installation.remove(entry)
        for name in TOP_FOLDERS:
            (self.place / name).mkdir()
            (self.env.drive_c / name).symlink_to(self.place / name)
