#!/usr/bin/env python3
"""Tests of the release: reproducible builds, Authenticode signing and its verification.

Usage: /usr/bin/python3 tests/release/test_release.py --build-dirs build/win32 build/win64
                                                       [unittest options]

Runs scripts/release.sh twice from scratch for a publisher's package (random bytes from a fixed
seed): once unsigned from this tree, once signed with a throwaway self-signed certificate from
a copy of the sources at another path, with a copy of the package in another folder. The two
builds must give the same bytes; the signed exe must verify against its certificate and no
other, stop verifying when one byte changes, still pass check_exe.py, and still install its
package under Wine and refuse a damaged one (through the build folders' e2e tools). Needs
openssl and osslsigncode.
"""

import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
CHECKER = os.path.join(HERE, "check_exe.py")
E2E_RUNNER = os.path.join(ROOT, "tests", "e2e", "run.py")
WORK = os.path.join(ROOT, "build", "release-test")
E2E_ROWS = ("update-japanese-folder", "package-flipped-pac-bn.tvp")
# An x86-64 build for the tests' packages, kept between runs so that only the digests and the
# link are remade each time (WORK is removed at the start of every run).
WIN64_BUILD = os.path.join(ROOT, "build", "release-test-win64")
PACKAGE_FILES = ("inst.ini", "pac/bn.tvp", "pac/update1.tvp")

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import package_build  # noqa: E402

BUILD_DIRS = []  # set from the command line: the win32 and win64 build folders


def run(command, env=None, cwd=ROOT):
    """(exit code, output) of a command; the environment is this one plus env."""
    result = subprocess.run(command, cwd=cwd, env=dict(os.environ, **(env or {})),
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def make_certificate(folder, name):
    """A self-signed code-signing certificate and its key, as PEM files in folder."""
    cert, key = os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key")
    code, output = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=TAVRIN Updater test signer " + name,
                        "-addext", "keyUsage=critical,digitalSignature",
                        "-addext", "extendedKeyUsage=codeSigning",
                        "-addext", "basicConstraints=critical,CA:FALSE",
                        "-keyout", key, "-out", cert])
    if code != 0:
        raise RuntimeError("openssl could not make a certificate:\n" + output)
    return cert, key


def verify(exe, trusted):
    return run(["osslsigncode", "verify", "-in", exe, "-CAfile", trusted])


def differences(first, second):
    """Why two files are not the same bytes; "" when they are."""
    if len(first) != len(second):
        return "sizes %d and %d" % (len(first), len(second))
    offsets = [i for i in range(len(first)) if first[i] != second[i]]
    if not offsets:
        return ""
    return "%d bytes differ, first at %s" % (len(offsets),
                                             ", ".join("0x%X" % i for i in offsets[:8]))


def section_offset(data, name):
    """File offset of the middle of a section's raw data."""
    image = pefile.PE(data=data, fast_load=True)
    for section in image.sections:
        if section.Name.rstrip(b"\0") == name:
            return section.PointerToRawData + section.SizeOfRawData // 2
    raise AssertionError("no section %r" % name)


def make_package(folder, seed=19):
    """A publisher's package: each file of its own size, random bytes from a fixed seed."""
    rng = random.Random(seed)
    for name, size in zip(PACKAGE_FILES, (300, 70000, 5000)):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write(path, rng.randbytes(size))
    return folder


def copy_sources(target):
    """The source tree without build output, the way a second checkout would have it."""
    top_level_output = {"build", "dist", ".git"}

    def ignore(folder, names):
        if os.path.samefile(folder, ROOT):
            return [n for n in names if n in top_level_output]
        return [n for n in names if n == "__pycache__"]

    shutil.copytree(ROOT, target, ignore=ignore, symlinks=True)


class Release(unittest.TestCase):
    """Both release builds are made once for all the tests."""

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        # Another path, another length, outside the tree: nothing of it may reach the exe.
        cls.elsewhere = tempfile.mkdtemp(prefix="updater-release-elsewhere.")
        cls.cert, cls.key = make_certificate(WORK, "signer")
        cls.other_cert, _ = make_certificate(WORK, "stranger")

        cls.package = make_package(os.path.join(WORK, "package"))
        cls.unsigned_build = os.path.join(WORK, "build-a")
        cls.unsigned_dist = os.path.join(WORK, "dist-a")
        cls.unsigned_code, cls.unsigned_output = run(
            ["scripts/release.sh", cls.package, cls.unsigned_build, cls.unsigned_dist],
            env={"SIGN_CERT": "", "SIGN_KEY": "", "SIGN_PFX": "", "SIGN_PASS": "",
                 "STEP_LOGS": os.path.join(WORK, "logs-a")})

        sources = os.path.join(cls.elsewhere, "second", "checkout")
        copy_sources(sources)
        # The same package from another folder, under other names.
        other_package = os.path.join(cls.elsewhere, "downloads", "the same package")
        shutil.copytree(cls.package, other_package)
        cls.signed_build = os.path.join(sources, "out", "release-b")
        cls.signed_dist = os.path.join(cls.elsewhere, "dist-b")
        cls.signed_code, cls.signed_output = run(
            [os.path.join(sources, "scripts", "release.sh"), other_package, cls.signed_build,
             cls.signed_dist],
            env={"SIGN_CERT": cls.cert, "SIGN_KEY": cls.key,
                 "STEP_LOGS": os.path.join(WORK, "logs-b")},
            cwd=sources)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.elsewhere, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.unsigned_code, 0, self.unsigned_output)
        self.assertEqual(self.signed_code, 0, self.signed_output)
        self.signed = os.path.join(self.signed_dist, "Updater.exe")

    def test_two_clean_builds_at_different_paths_are_identical(self):
        self.assertEqual(differences(read(os.path.join(self.unsigned_build, "Updater.exe")),
                                     read(os.path.join(self.signed_build, "Updater.exe"))), "")

    def test_unsigned_release_says_so_in_one_line_and_ships_the_build(self):
        warnings = [line for line in self.unsigned_output.splitlines() if "NOT SIGNED" in line]
        self.assertEqual(len(warnings), 1, self.unsigned_output)
        self.assertNotIn("NOT SIGNED", self.signed_output)
        self.assertEqual(differences(read(os.path.join(self.unsigned_dist, "Updater.exe")),
                                     read(os.path.join(self.unsigned_build, "Updater.exe"))), "")

    def test_dist_ships_the_exe_with_its_package_and_their_checksums(self):
        for dist in (self.unsigned_dist, self.signed_dist):
            shipped = ["Updater.exe"] + ["data/" + name for name in PACKAGE_FILES]
            for name in PACKAGE_FILES:
                self.assertEqual(read(os.path.join(dist, "data", name)),
                                 read(os.path.join(self.package, name)), name)
            with open(os.path.join(dist, "SHA256SUMS")) as f:
                self.assertEqual(f.read(), "".join(
                    hashlib.sha256(read(os.path.join(dist, name))).hexdigest() + "  " + name + "\n"
                    for name in shipped))
            code, output = run(["sha256sum", "--check", "SHA256SUMS"], cwd=dist)
            self.assertEqual(code, 0, output)

    def test_the_package_reaches_the_exe_as_its_digests_only(self):
        # The same sources built for the project's test package: only the sizes and digests
        # differ, 40 bytes a file.
        ours = read(os.path.join(self.unsigned_build, "Updater.exe"))
        test_package_exe = read(os.path.join(BUILD_DIRS[0], "Updater.exe"))
        self.assertEqual(len(ours), len(test_package_exe))
        changed = sum(1 for a, b in zip(ours, test_package_exe) if a != b)
        self.assertTrue(0 < changed <= 3 * 40, f"{changed} bytes differ")

    def test_signature_verifies_against_its_certificate_only(self):
        code, output = verify(self.signed, self.cert)
        self.assertEqual(code, 0, output)
        self.assertIn("Message digest algorithm  : SHA256", output)
        code, output = verify(self.signed, self.other_cert)
        self.assertNotEqual(code, 0, output)
        code, output = verify(os.path.join(self.unsigned_dist, "Updater.exe"), self.cert)
        self.assertNotEqual(code, 0, output)

    def test_one_changed_byte_breaks_the_signature(self):
        data = read(self.signed)
        for section in (b".text", b".rsrc"):
            with self.subTest(section=section):
                changed = bytearray(data)
                changed[section_offset(data, section)] ^= 0x01
                path = os.path.join(WORK, "changed.exe")
                write(path, changed)
                code, output = verify(path, self.cert)
                self.assertNotEqual(code, 0, output)
                self.assertIn("MISMATCH", output)

    def test_signing_adds_the_signature_and_changes_nothing_else(self):
        # So anyone can rebuild the release and compare it with the signed file.
        stripped = os.path.join(WORK, "signature-removed.exe")
        code, output = run(["osslsigncode", "remove-signature", "-in", self.signed,
                            "-out", stripped])
        self.assertEqual(code, 0, output)
        self.assertEqual(differences(read(stripped),
                                     read(os.path.join(self.unsigned_build, "Updater.exe"))), "")

    def test_signed_exe_passes_the_release_checks(self):
        code, output = run([sys.executable, CHECKER, self.signed])
        self.assertEqual(code, 0, output)

    def test_signed_exe_installs_its_package_and_refuses_a_damaged_one_under_wine(self):
        # An x86-64 build for the same package gets signed too, for machines whose Wine cannot
        # run 32-bit programs.
        build64 = package_build.build("x86-64", self.package, WIN64_BUILD,
                                      log=os.path.join(WORK, "win64-build.log"))
        signed64 = os.path.join(WORK, "win64-signed.exe")
        code, output = run(["scripts/sign-exe.sh", os.path.join(build64, "Updater.exe"), signed64],
                           env={"SIGN_CERT": self.cert, "SIGN_KEY": self.key})
        self.assertEqual(code, 0, output)
        code, output = run([sys.executable, E2E_RUNNER, "--build-dirs", *BUILD_DIRS,
                            "--work", os.path.join(WORK, "e2e"), "--package", self.package,
                            *[a for row in E2E_ROWS for a in ("-k", row)],
                            "--updater", self.signed, "--updater", signed64])
        self.assertEqual(code, 0, output)
        for row in E2E_ROWS:
            self.assertIn("PASS    " + row, output)
        tested = [line for line in output.splitlines() if line.startswith("testing ")]
        self.assertTrue(tested and (self.signed in tested[0] or signed64 in tested[0]), output)


class PackageInTheBuild(unittest.TestCase):
    """How the build follows its package folder: a missing file stops it with a message, a
    changed file rebuilds the exe, and the same bytes give the same exe again."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(WORK, exist_ok=True)

    def test_a_missing_package_file_stops_the_build_and_names_it(self):
        package = make_package(os.path.join(WORK, "incomplete"))
        os.remove(os.path.join(package, "pac", "update1.tvp"))
        code, output = run(["scripts/release.sh", package, os.path.join(WORK, "build-incomplete"),
                            os.path.join(WORK, "dist-incomplete")],
                           env={"STEP_LOGS": os.path.join(WORK, "logs-incomplete")})
        self.assertNotEqual(code, 0, output)
        # CMake wraps its messages: compare with the line breaks as spaces.
        self.assertIn("The update package has no file " + package + "/pac/update1.tvp",
                      " ".join(output.split()))
        self.assertFalse(os.path.exists(os.path.join(WORK, "dist-incomplete", "Updater.exe")))

    def test_a_changed_package_file_rebuilds_the_exe(self):
        package = make_package(os.path.join(WORK, "changing"), seed=20)
        build_dir = WIN64_BUILD
        exes = []
        main_pack = os.path.join(package, "pac", "bn.tvp")
        original = read(main_pack)
        for data in (original, original[:-1] + b"\0", original):
            write(main_pack, data)
            built = package_build.build("x86-64", package, build_dir,
                                        log=os.path.join(WORK, "build-changing.log"))
            exes.append(read(os.path.join(built, "Updater.exe")))
        self.assertNotEqual(exes[0], exes[1])
        self.assertEqual(differences(exes[0], exes[2]), "")


class Signing(unittest.TestCase):
    """scripts/sign-exe.sh on its own: each way of giving a certificate, and its refusals."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="updater-signing.")
        cls.cert, cls.key = make_certificate(cls.folder, "signer")
        cls.other_cert, _ = make_certificate(cls.folder, "stranger")
        cls.pfx = os.path.join(cls.folder, "signer.pfx")
        code, output = run(["openssl", "pkcs12", "-export", "-inkey", cls.key, "-in", cls.cert,
                            "-out", cls.pfx, "-passout", "pass:pa ss'word"])
        assert code == 0, output
        cls.exe = os.path.join(BUILD_DIRS[0], "Updater.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_cases(self):
        none = {"SIGN_CERT": "", "SIGN_KEY": "", "SIGN_PFX": "", "SIGN_PASS": "", "SIGN_CAFILE": ""}
        cases = [
            # (what, environment, exit code expected)
            ("PEM certificate and key", {"SIGN_CERT": self.cert, "SIGN_KEY": self.key}, 0),
            ("PKCS#12 file", {"SIGN_PFX": self.pfx, "SIGN_PASS": "pa ss'word"}, 0),
            ("PKCS#12 file, wrong password", {"SIGN_PFX": self.pfx, "SIGN_PASS": "password"}, None),
            ("trusted certificates that do not include the signer",
             {"SIGN_CERT": self.cert, "SIGN_KEY": self.key, "SIGN_CAFILE": self.other_cert}, None),
            ("no certificate", {}, 3),
        ]
        for what, env, expected in cases:
            with self.subTest(what):
                out = os.path.join(self.folder, "signed.exe")
                write(out, b"left from before")
                code, output = run(["scripts/sign-exe.sh", self.exe, out], env=dict(none, **env))
                if expected == 0:
                    self.assertEqual(code, 0, output)
                    self.assertEqual(verify(out, self.cert)[0], 0)
                else:
                    self.assertNotEqual(code, 0, output)
                    if expected is not None:
                        self.assertEqual(code, expected, output)
                    self.assertFalse(os.path.exists(out), "a failed signing left " + out)


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) < 3 or args[0] != "--build-dirs":
        sys.stderr.write("usage: test_release.py --build-dirs WIN32_BUILD WIN64_BUILD"
                         " [unittest options]\n")
        sys.exit(2)
    BUILD_DIRS = [os.path.abspath(args[1]), os.path.abspath(args[2])]
    sys.argv = [sys.argv[0]] + args[3:]
    unittest.main()
