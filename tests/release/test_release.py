#!/usr/bin/env python3
"""Tests of the release: reproducible builds, Authenticode signing and its verification.

Usage: /usr/bin/python3 tests/release/test_release.py --build-dirs build/win32 build/win64
                                                       [unittest options]

Runs scripts/release.sh twice from scratch: once unsigned from this tree, once signed with a
throwaway self-signed certificate from a copy of the sources at another path. The two builds
must give the same bytes; the signed exe must verify against its certificate and no other,
stop verifying when one byte changes, still pass check_exe.py, and still run an update under
Wine (through the build folders' e2e tools). Needs openssl and osslsigncode.
"""

import hashlib
import os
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
E2E_ROW = "update-japanese-folder"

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
    return "%d bytes differ, first at %s" % (len(offsets), ", ".join("0x%X" % i for i in offsets[:8]))


def section_offset(data, name):
    """File offset of the middle of a section's raw data."""
    image = pefile.PE(data=data, fast_load=True)
    for section in image.sections:
        if section.Name.rstrip(b"\0") == name:
            return section.PointerToRawData + section.SizeOfRawData // 2
    raise AssertionError("no section %r" % name)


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

        cls.unsigned_build = os.path.join(WORK, "build-a")
        cls.unsigned_dist = os.path.join(WORK, "dist-a")
        cls.unsigned_code, cls.unsigned_output = run(
            ["scripts/release.sh", cls.unsigned_build, cls.unsigned_dist],
            env={"SIGN_CERT": "", "SIGN_KEY": "", "SIGN_PFX": "", "SIGN_PASS": "",
                 "STEP_LOGS": os.path.join(WORK, "logs-a")})

        sources = os.path.join(cls.elsewhere, "second", "checkout")
        copy_sources(sources)
        cls.signed_build = os.path.join(sources, "out", "release-b")
        cls.signed_dist = os.path.join(cls.elsewhere, "dist-b")
        cls.signed_code, cls.signed_output = run(
            [os.path.join(sources, "scripts", "release.sh"), cls.signed_build, cls.signed_dist],
            env={"SIGN_CERT": cls.cert, "SIGN_KEY": cls.key, "STEP_LOGS": os.path.join(WORK, "logs-b")},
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

    def test_checksums_name_the_shipped_files(self):
        for dist in (self.unsigned_dist, self.signed_dist):
            exe = read(os.path.join(dist, "Updater.exe"))
            with open(os.path.join(dist, "SHA256SUMS")) as f:
                self.assertEqual(f.read(), hashlib.sha256(exe).hexdigest() + "  Updater.exe\n")
            code, output = run(["sha256sum", "--check", "SHA256SUMS"], cwd=dist)
            self.assertEqual(code, 0, output)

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
        code, output = run(["osslsigncode", "remove-signature", "-in", self.signed, "-out", stripped])
        self.assertEqual(code, 0, output)
        self.assertEqual(differences(read(stripped), read(os.path.join(self.unsigned_build, "Updater.exe"))), "")

    def test_signed_exe_passes_the_release_checks(self):
        code, output = run([sys.executable, CHECKER, self.signed])
        self.assertEqual(code, 0, output)

    def test_signed_exe_runs_an_update_under_wine(self):
        # The x86-64 build gets signed too, for machines whose Wine cannot run 32-bit programs.
        signed64 = os.path.join(WORK, "win64-signed.exe")
        code, output = run(["scripts/sign-exe.sh", os.path.join(BUILD_DIRS[-1], "Updater.exe"), signed64],
                           env={"SIGN_CERT": self.cert, "SIGN_KEY": self.key})
        self.assertEqual(code, 0, output)
        code, output = run([sys.executable, E2E_RUNNER, "--build-dirs", *BUILD_DIRS,
                            "--work", os.path.join(WORK, "e2e"), "-k", E2E_ROW,
                            "--updater", self.signed, "--updater", signed64])
        self.assertEqual(code, 0, output)
        self.assertIn("PASS    " + E2E_ROW, output)
        tested = [line for line in output.splitlines() if line.startswith("testing ")]
        self.assertTrue(tested and (self.signed in tested[0] or signed64 in tested[0]), output)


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
        sys.stderr.write("usage: test_release.py --build-dirs WIN32_BUILD WIN64_BUILD [unittest options]\n")
        sys.exit(2)
    BUILD_DIRS = [os.path.abspath(args[1]), os.path.abspath(args[2])]
    sys.argv = [sys.argv[0]] + args[3:]
    unittest.main()
