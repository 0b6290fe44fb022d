#!/usr/bin/env python3
"""The record of a release build, BUILDINFO: what a rebuild elsewhere needs to give the same bytes.

Usage: buildinfo.py SOURCE_DIR DATA_DIR UNSIGNED_EXE > BUILDINFO

One "Key: value" line each: the source commit and whether tracked files differ from it, the
Debian packages (with their exact versions) whose files go into the exe or decide how it is
made, the SHA-256 of each package file, and of the exe before any signature. When tracked files
differ from the commit, one line on standard error says so.
"""

import hashlib
import os
import subprocess
import sys

FORMAT = "TAVRIN Updater build record 1"
# The compiler and its libraries (libstdc++, libgcc), the assembler, linker and windres, the
# MinGW-w64 runtime and headers, and CMake, which sets the flags. Found with dpkg -S on the
# files the i686 build reads.
TOOLS = ("g++-mingw-w64-i686-posix", "gcc-mingw-w64-i686-posix", "binutils-mingw-w64-i686",
         "mingw-w64-i686-dev", "mingw-w64-common", "cmake")
DATA_FILES = ("inst.ini", "pac/bn.tvp", "pac/update1.tvp")
NOT_INSTALLED = "not installed"
MODIFIED_SHOWN = 10


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def installed_versions(names):
    """{package: version on this machine, or NOT_INSTALLED}."""
    versions = {}
    for name in names:
        result = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        versions[name] = result.stdout.strip() if result.returncode == 0 else NOT_INSTALLED
    return versions


def git(source, *args):
    # No index refresh written back: a check must not change the checkout it looks at.
    try:
        result = subprocess.run(["git", "-C", source, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True,
                                env=dict(os.environ, GIT_OPTIONAL_LOCKS="0"))
    except OSError:  # no git on this machine: no checkout to speak of
        return None
    return result.stdout if result.returncode == 0 else None


def source_state(source):
    """(commit or None, the tracked files that differ from it)."""
    commit = git(source, "rev-parse", "--verify", "HEAD")
    if commit is None:
        return None, []
    status = git(source, "status", "--porcelain", "--untracked-files=no", "--no-renames") or ""
    return commit.strip(), sorted(line[3:] for line in status.splitlines() if line)


def describe_modified(modified):
    if not modified:
        return "no"
    shown = " ".join(modified[:MODIFIED_SHOWN])
    more = len(modified) - MODIFIED_SHOWN
    return "yes: %s%s" % (shown, " and %d more" % more if more > 0 else "")


def record(source, data, exe):
    commit, modified = source_state(source)
    lines = [("Format", FORMAT),
             ("Source-Commit", commit or "none (not a git checkout)"),
             ("Source-Modified", describe_modified(modified))]
    lines += [("Tool", "%s %s" % item) for item in installed_versions(TOOLS).items()]
    lines += [("Data-SHA256", "%s %s" % (sha256_of(os.path.join(data, name)), name))
              for name in DATA_FILES]
    lines.append(("Unsigned-Exe-SHA256", sha256_of(exe)))
    return "".join("%s: %s\n" % line for line in lines), commit, modified


def parse(text):
    """{key: [values]} of a BUILDINFO's lines."""
    fields = {}
    for line in text.splitlines():
        key, colon, value = line.partition(": ")
        if colon:
            fields.setdefault(key, []).append(value)
    return fields


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: buildinfo.py SOURCE_DIR DATA_DIR UNSIGNED_EXE\n")
        return 2
    text, commit, modified = record(*argv[1:])
    if modified:
        sys.stderr.write("MODIFIED SOURCES: %d tracked %s from commit %s; BUILDINFO says so\n"
                         % (len(modified), "file differs" if len(modified) == 1
                            else "files differ", commit[:12]))
    sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
