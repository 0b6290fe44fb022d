#!/usr/bin/env python3
"""Writes the one archive that ships: Updater.exe, its BUILDINFO and its data folder, as a player
unpacks them.

Usage: make_zip.py DIST_DIR ZIP_NAME

The bytes depend only on the files' contents (and on zlib, which Debian fixes like the rest of
the toolchain): the entries come in one fixed order, every entry carries the same time, the
earliest a zip can hold, and the MS-DOS attributes only (no owner, permissions, host system
or extra fields of the machine that made it). Entries are deflated: the exe is mostly its
icon's bitmaps and shrinks to a tenth, and every unzip tool on every system reads deflate.
The archive is written beside its final name and renamed, so an interrupted run leaves no
partial archive under that name.
"""

import os
import shutil
import sys
import zipfile

# In the order they are written: folders before what they hold.
ENTRIES = ("Updater.exe", "BUILDINFO", "data/", "data/inst.ini", "data/pac/", "data/pac/bn.tvp",
           "data/pac/update1.tvp")
FIXED_TIME = (1980, 1, 1, 0, 0, 0)
MS_DOS = 0
FILE_ATTRIBUTE_ARCHIVE = 0x20
FILE_ATTRIBUTE_DIRECTORY = 0x10
COPY_CHUNK = 1 << 20


def entry(name, size):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.create_system = MS_DOS
    if name.endswith("/"):
        info.external_attr = FILE_ATTRIBUTE_DIRECTORY
        info.compress_type = zipfile.ZIP_STORED
    else:
        info.external_attr = FILE_ATTRIBUTE_ARCHIVE
        info.compress_type = zipfile.ZIP_DEFLATED
        info.file_size = size  # lets zipfile choose ZIP64 up front for a pack over 2 GiB
    return info


def write_zip(dist, path):
    partial = path + ".partial"
    with zipfile.ZipFile(partial, "w", compresslevel=9) as archive:
        for name in ENTRIES:
            source = os.path.join(dist, name)
            if name.endswith("/"):
                archive.writestr(entry(name, 0), b"")
                continue
            info = entry(name, os.path.getsize(source))
            info._compresslevel = 9  # what ZipFile.open leaves to a given ZipInfo
            with open(source, "rb") as src, archive.open(info, "w") as dst:
                shutil.copyfileobj(src, dst, COPY_CHUNK)
    os.replace(partial, path)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_zip.py DIST_DIR ZIP_NAME\n")
        return 2
    write_zip(argv[1], os.path.join(argv[1], argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
