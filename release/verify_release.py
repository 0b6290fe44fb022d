#!/usr/bin/env python3
"""Checks a downloaded release against this checkout: rebuilds its exe and compares the bytes.

Usage: verify_release.py [--build-dir DIR] [--incremental] RELEASE

RELEASE is the zip players download (velmira-...-update-....zip), or a dist folder as
`make release` writes it. The zip is unpacked into a temporary folder, and only when it holds
nothing but the release's own entries, each once, as plain files and folders. SHA256SUMS,
beside the zip or in the folder, is checked where present. BUILDINFO says which commit and
which tools the release was built with: one line each says whether this checkout is that commit
and which tool versions differ from this machine's. Then the exe is rebuilt from scratch
(release/build-exe.sh) for the release's own data folder, and:
  - an unsigned exe must be the rebuild, byte for byte;
  - a signed exe must be the rebuild plus its signature and nothing else
    (signed_matches_build.py), the rebuild with that signature attached must be the exe byte
    for byte, and the signature and its timestamp must verify (verify-signed.sh, against
    SIGN_CAFILE and SIGN_TSA_CAFILE, by default the system's certificate authorities);
  - Updater.exe.p7s, beside the zip or in the folder, must be the signature the exe carries,
    and there must be none beside an unsigned exe.
The last line is the verdict, "REPRODUCED: ..." or "NOT REPRODUCED: ..." with the first offset
that differs and where it lies, and the tool versions that differ named as the likely cause.
Exits 0 when reproduced, 1 when not, 2 on bad usage.

--build-dir (default build/verify-release) is where the rebuild goes; --incremental keeps an
earlier rebuild there and lets CMake remake what differs, for checking several releases of one
package in a row.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

import buildinfo
import detached_signature
import make_zip
import signed_matches_build
from make_zip import ENTRIES
from signed_matches_build import Refused

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXE = "Updater.exe"
DETACHED = "Updater.exe.p7s"
SUMS = "SHA256SUMS"


class NotReproduced(Exception):
    pass


def say(line):
    print(line, flush=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


ENCRYPTED = 0x1  # bit 0 of an entry's general purpose flags
ZIP64_EXTRA = 0x0001  # the one extra field make_zip.py writes, for a file over 4 GiB


def extra_ids(extra):
    """The header ids of a zip entry's extra fields."""
    ids, at = [], 0
    while at + 4 <= len(extra):
        header, size = struct.unpack_from("<HH", extra, at)
        ids.append(header)
        at += 4 + size
    return ids


def entry_refusal(info, seen):
    """Why a zip entry is not one of a release's, as make_zip.py writes it; "" when it is.
    Names must be exact: unzip tools read "..", absolute, drive-letter and backslash names,
    and names that differ only in case, as other places than the release's files. A name
    twice leaves each tool to pick its own copy; a Unix mode or an extra field can make an
    entry a symlink."""
    name = info.filename
    if name not in ENTRIES:
        return "the zip holds %s, which no release holds" % name
    if name in seen:
        return "the zip holds %s twice" % name
    made = make_zip.entry(name, info.file_size)
    form = (info.create_system, info.external_attr, info.compress_type)
    if form != (made.create_system, made.external_attr, made.compress_type) or \
            info.flag_bits & ENCRYPTED or set(extra_ids(info.extra)) - {ZIP64_EXTRA}:
        return "the zip holds %s as other than the plain %s a release holds" % (
            name, "folder" if name.endswith("/") else "file")
    return ""


def unpack(archive, target):
    """The release's files from the zip; it must hold nothing but entries a release holds, so
    no entry can be written outside the folder, and each tool unpacks the same files."""
    with zipfile.ZipFile(archive) as z:
        seen = set()
        for info in z.infolist():
            refusal = entry_refusal(info, seen)
            if refusal:
                raise NotReproduced(refusal)
            seen.add(info.filename)
        z.extractall(target)


def check_sums(sums, places):
    """Each line of SHA256SUMS whose file is found in one of places (folders, in order)."""
    checked = []
    with open(sums) as f:
        for number, line in enumerate(f, 1):
            # sha256sum's two forms: "DIGEST  NAME" (text) and "DIGEST *NAME" (binary). A line
            # of neither form would otherwise be passed over as if it named no file here.
            line = line.rstrip("\n")
            digest, name = line[:64], line[66:]
            if not line.strip():
                continue
            digest = digest.lower()
            if len(line) < 67 or line[64:66] not in ("  ", " *") or \
                    any(c not in "0123456789abcdef" for c in digest):
                raise NotReproduced("line %d of %s is not a digest and a file name"
                                    % (number, sums))
            found = [os.path.join(p, name) for p in places
                     if os.path.isfile(os.path.join(p, name))]
            if not found:
                continue
            if buildinfo.sha256_of(found[0]) != digest:
                raise NotReproduced("%s does not match %s" % (name, sums))
            checked.append(name)
    say("checksums: %d files match %s" % (len(checked), sums))


def check_zip_in_folder(folder, work):
    """A dist folder's zip is what gets uploaded: it must hold the folder's own files, or the
    folder's verdict would say nothing of the download."""
    for name in sorted(n for n in os.listdir(folder) if n.endswith(".zip")):
        unpacked = os.path.join(work, "zip-" + name)
        unpack(os.path.join(folder, name), unpacked)
        for entry in ENTRIES:
            if entry.endswith("/"):
                continue
            inside = os.path.join(unpacked, entry)
            if not os.path.isfile(inside):
                raise NotReproduced("%s has no %s" % (name, entry))
            if buildinfo.sha256_of(inside) != buildinfo.sha256_of(os.path.join(folder, entry)):
                raise NotReproduced("%s holds a %s other than the folder's" % (name, entry))
        say("zip: %s holds the folder's files" % name)


def compare_source(info):
    named = (info.get("Source-Commit") or ["none"])[0]
    commit, modified = buildinfo.source_state(ROOT)
    if commit is None:
        say("source: this folder is not a git checkout; BUILDINFO names commit %s" % named)
        return "this folder is not a git checkout of commit %s" % named
    changed = "%d modified tracked files" % len(modified) if modified else ""
    same = commit == named
    say("source: this checkout is commit %s%s; %s" % (
        commit, ", with " + changed if changed else "",
        "the one BUILDINFO names" if same else "BUILDINFO names %s (git checkout %s)"
        % (named, named[:12])))
    causes = [] if same else ["this checkout is not commit %s" % named]
    if changed:
        causes.append("this checkout has " + changed)
    release_modified = (info.get("Source-Modified") or ["no"])[0]
    if release_modified != "no":
        say("source: the release was built from modified sources (%s)" % release_modified)
        causes.append("the release was built from modified sources")
    return "; ".join(causes)


def compare_tools(info):
    recorded = dict(tool.partition(" ")[::2] for tool in info.get("Tool", []))
    here = buildinfo.installed_versions(sorted(recorded))
    differing = ["%s %s (here %s)" % (name, recorded[name], here[name])
                 for name in sorted(recorded) if recorded[name] != here[name]]
    if differing:
        say("tools: differ from this machine's: " + ", ".join(differing))
        return "the tools differ: " + ", ".join(differing)
    say("tools: the versions BUILDINFO names, as on this machine (%d packages)" % len(recorded))
    return ""


def compare_data(info, data):
    named = dict(reversed(line.split(" ", 1)) for line in info.get("Data-SHA256", []))
    for name in buildinfo.DATA_FILES:
        path = os.path.join(data, name)
        if not os.path.isfile(path):
            raise NotReproduced("the release has no data/%s" % name)
        if named.get(name) != buildinfo.sha256_of(path):
            say("data: data/%s is not the file BUILDINFO names" % name)
            return "data/%s is not the file the exe was built for" % name
    say("data: the files BUILDINFO names")
    return ""


def rebuild(data, build_dir, incremental):
    command = [os.path.join(HERE, "build-exe.sh")] + (["--incremental"] if incremental else [])
    result = subprocess.run(command + [data, build_dir, "verify-release"], cwd=ROOT)
    if result.returncode != 0:
        raise NotReproduced("the exe could not be rebuilt here (the build's log above)")
    return os.path.join(build_dir, EXE)


def compare_signed(rebuilt, folder, published, work):
    """What the signed exe is, or NotReproduced: the rebuild with the exe's signature attached
    must be the exe, the signature published on its own (published, or None) must be that
    signature, and then check-signed-elsewhere.sh must find the rebuild plus a signature that
    verifies."""
    shipped = os.path.join(folder, EXE)
    signature = os.path.join(work, "signature.p7s")
    try:
        detached_signature.reattach(shipped, rebuilt, signature)
    except Refused as why:
        try:
            signed_matches_build.check(read(rebuilt), read(shipped))
            layout_refusal = ""
        except Refused as refusal:
            layout_refusal = "; " + str(refusal)
        raise NotReproduced("%s is not the rebuild plus its signature: %s%s"
                            % (EXE, why, layout_refusal))
    if published and read(published) != read(signature):
        raise NotReproduced("%s is not the signature %s carries" % (DETACHED, EXE))
    result = subprocess.run([os.path.join(HERE, "check-signed-elsewhere.sh"), rebuilt, shipped],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    line = (result.stdout.strip().splitlines() or ["no output"])[-1]
    line = line.replace("REFUSED: ", "").replace(shipped + ": ", "").replace(shipped, EXE)
    if result.returncode != 0:
        raise NotReproduced("%s is the rebuild with its signature attached, but its signature "
                            "does not verify: %s" % (EXE, line))
    return line + "; the rebuild with its signature attached is %s byte for byte" % EXE


def check(folder, places, build_dir, incremental, work):
    info_path = os.path.join(folder, "BUILDINFO")
    if not os.path.isfile(info_path):
        raise NotReproduced("the release has no BUILDINFO to say what it was built from")
    if not os.path.isfile(os.path.join(folder, EXE)):
        raise NotReproduced("the release has no " + EXE)
    # The detached signature ships beside the zip, or in the dist folder.
    published = next((path for path in (os.path.join(place, DETACHED) for place in places)
                      if os.path.isfile(path)), None)
    with open(info_path) as f:
        info = buildinfo.parse(f.read())
    causes = [cause for cause in (compare_source(info), compare_tools(info),
                                  compare_data(info, os.path.join(folder, "data"))) if cause]
    rebuilt = rebuild(os.path.join(folder, "data"), build_dir, incremental)
    shipped = read(os.path.join(folder, EXE))
    _, security_at, _ = signed_matches_build.layout(shipped, EXE)
    try:
        if signed_matches_build.u32(shipped, security_at + 4) == 0:
            difference = detached_signature.first_difference(read(rebuilt), shipped)
            if difference:
                raise NotReproduced("%s is not the rebuild: %s" % (EXE, difference))
            if published:
                raise NotReproduced("%s is published, but %s carries no signature"
                                    % (DETACHED, EXE))
            return "%s is the rebuild of commit %s for its data, byte for byte (unsigned)" % (
                EXE, (info.get("Source-Commit") or ["none"])[0])
        return compare_signed(rebuilt, folder, published, work)
    except NotReproduced as why:
        if causes:
            raise NotReproduced("%s; likely cause: %s" % (why, "; ".join(causes)))
        raise


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("release", help="the release's zip, or a dist folder")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "verify-release"))
    parser.add_argument("--incremental", action="store_true")
    args = parser.parse_args(argv[1:])
    release = os.path.abspath(args.release)
    try:
        with tempfile.TemporaryDirectory(prefix="verify-release.") as work:
            if os.path.isdir(release):
                folder, places = release, [release]
            elif os.path.isfile(release):
                folder = os.path.join(work, "release")
                unpack(release, folder)
                places = [folder, os.path.dirname(release)]
            else:
                parser.error("no file or folder " + args.release)
            sums = os.path.join(release if folder == release else os.path.dirname(release), SUMS)
            if os.path.isfile(sums):
                check_sums(sums, places)
            else:
                say("checksums: no %s beside the release" % SUMS)
            if folder == release:
                check_zip_in_folder(folder, work)
            verdict = check(folder, places, os.path.abspath(args.build_dir), args.incremental,
                            work)
    except (NotReproduced, Refused, zipfile.BadZipFile) as why:
        say("NOT REPRODUCED: %s" % why)
        return 1
    say("REPRODUCED: " + verdict)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
