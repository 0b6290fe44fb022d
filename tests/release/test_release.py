#!/usr/bin/env python3
"""Tests of the release: reproducible builds, Authenticode signing and its verification.

Usage: /usr/bin/python3 tests/release/test_release.py --build-dirs build/win32 build/win64
                                                       [unittest options]

Runs release/release.sh twice from scratch for a publisher's package (random bytes from a fixed
seed): once unsigned from this tree, once signed with a throwaway self-signed certificate from
a copy of the sources at another path, with a copy of the package in another folder. The two
builds must give the same bytes; the signed exe must verify against its certificate and no
other, stop verifying when one byte changes, still pass check_exe.py, and still install its
package under Wine and refuse a damaged one (through the build folders' e2e tools). Needs
openssl and osslsigncode.
"""

import contextlib
import hashlib
import io
import os
import random
import re
import shutil
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import unittest.mock
import warnings
import zipfile

import pefile

from local_tsa import LocalTsa
from soft_token import SoftToken

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
CHECKER = os.path.join(HERE, "check_exe.py")
E2E_RUNNER = os.path.join(ROOT, "tests", "e2e", "run.py")
VERIFY_RELEASE = os.path.join(ROOT, "release", "verify_release.py")
VERIFY_TRUST = os.path.join(HERE, "verify_trust.py")
DETACHED_SIGNATURE = os.path.join(ROOT, "release", "detached_signature.py")
BUILDINFO = os.path.join(ROOT, "release", "buildinfo.py")
WORK = os.path.join(ROOT, "build", "release-test")
E2E_ROWS = ("update-japanese-folder", "package-flipped-pac-bn.tvp")
# An x86-64 build for the tests' packages, kept between runs so that only the digests and the
# link are remade each time (WORK is removed at the start of every run).
WIN64_BUILD = os.path.join(ROOT, "build", "release-test-win64")
PACKAGE_FILES = ("inst.ini", "pac/bn.tvp", "pac/update1.tvp")

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "release"))
import buildinfo  # noqa: E402
import make_zip  # noqa: E402
import package_build  # noqa: E402
import signed_matches_build  # noqa: E402
import verify_release  # noqa: E402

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


NO_SIGNING = {name: "" for name in (
    "SIGN_CERT", "SIGN_KEY", "SIGN_PFX", "SIGN_PASS", "SIGN_PASS_FILE", "SIGN_PKCS11_MODULE",
    "SIGN_PIN", "SIGN_PIN_FILE", "SIGN_TIMESTAMP_URL", "SIGN_CAFILE", "SIGN_TSA_CAFILE",
    "SIGNED", "SIGNATURE", "SIGN_REQUEST")}
SHIPPED = ("Updater.exe", "BUILDINFO") + tuple("data/" + name for name in PACKAGE_FILES)
DETACHED = "Updater.exe.p7s"
DAY = 24 * 60 * 60


def release(name, package, env, sources=ROOT, dist=None):
    """(exit code, output, build folder, dist folder) of release/release.sh from sources."""
    build_dir = os.path.join(WORK, "build-" + name)
    dist = dist or os.path.join(WORK, "dist-" + name)
    code, output = run([os.path.join(sources, "release", "release.sh"), package, build_dir, dist],
                       env=dict(NO_SIGNING, STEP_LOGS=os.path.join(WORK, "logs-" + name), **env),
                       cwd=sources)
    return code, output, build_dir, dist


def zip_in(dist):
    names = [n for n in os.listdir(dist) if n.endswith(".zip")]
    assert len(names) == 1, names
    return os.path.join(dist, names[0])


def sign_with_key_file(exe, out, cert, key, *extra):
    """Signs as a publisher's other machine would: osslsigncode with a key in a file."""
    code, output = run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        *extra, "-in", exe, "-out", out])
    assert code == 0, output
    return out


def attach(signature, exe, out):
    """exe with a detached signature attached, by osslsigncode itself (which also verifies what
    it wrote, and fails on the tests' own CA: the bytes are what counts here)."""
    if os.path.exists(out):
        os.remove(out)
    run(["osslsigncode", "attach-signature", "-sigin", signature, "-in", exe, "-out", out])
    return read(out)


def git_state():
    """(HEAD, whether tracked files differ from it) of this checkout."""
    head = run(["git", "rev-parse", "HEAD"])[1].strip()
    return head, bool(run(["git", "status", "--porcelain", "--untracked-files=no"])[1].strip())


def one_line(output):
    """The output's one line, or the whole output when it has other than one."""
    lines = output.strip().splitlines()
    return lines[0] if len(lines) == 1 else output


class Release(unittest.TestCase):
    """The release runs, made once for all the tests, for one publisher's package:
    A  unsigned, writing the data for a signing service;
    B  from a copy of the sources at another path, the package in another folder, signed with
       a key generated on a software token, timestamped by a local authority;
    C  B's signed exe given as signed elsewhere, from the dist folder it ships into;
    D  A's data signed by the "service" (osslsigncode with a key file), its signature attached;
    E  a token module that is not there, into a dist folder that holds an earlier release;
    F  the same with a wrong PIN.
    (A missing key and the rest are refused by release/sign-exe.sh, which the release runs
    before the build too; Signing shows each.)"""

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(os.path.join(WORK, "ca"))
        # Another path, another length, outside the tree: nothing of it may reach the exe.
        cls.elsewhere = tempfile.mkdtemp(prefix="updater-release-elsewhere.")
        cls.tsa = LocalTsa(os.path.join(WORK, "ca")).__enter__()
        cls.ca = cls.tsa.ca
        cls.token = SoftToken(os.path.join(WORK, "token"))
        # Valid for a day, so that verifying three days on is past its expiry.
        cls.token_cert, _ = cls.tsa.issue_signer("token", 1, public_key=cls.token.public_key)
        cls.token.store_certificate(cls.token_cert)
        cls.cert, cls.key = cls.tsa.issue_signer("signer", 1)
        cls.other_cert, cls.other_key = make_certificate(WORK, "stranger")
        cls.trusted = {"SIGN_CAFILE": cls.ca, "SIGN_TSA_CAFILE": cls.ca}
        pin_file = os.path.join(WORK, "token", "pin")
        write(pin_file, cls.token.pin.encode() + b"\n")
        cls.token_env = dict(cls.token.env, SIGN_PKCS11_MODULE=cls.token.module,
                             SIGN_KEY=cls.token.key_uri, SIGN_CERT=cls.token.cert_uri,
                             SIGN_PIN_FILE=pin_file, **cls.trusted)

        cls.package = make_package(os.path.join(WORK, "package"))
        cls.request = os.path.join(WORK, "to-sign.der")
        cls.a = release("a", cls.package, {"SIGN_REQUEST": cls.request})

        sources = os.path.join(cls.elsewhere, "second", "checkout")
        copy_sources(sources)
        # A second checkout of the same commit: git reads this tree against the same commit,
        # so BUILDINFO must come out the same.
        git_dir = subprocess.run(["git", "-C", ROOT, "rev-parse", "--absolute-git-dir"],
                                 stdout=subprocess.PIPE, text=True).stdout.strip()
        second_checkout = {"GIT_DIR": git_dir, "GIT_WORK_TREE": sources} if git_dir else {}
        # The same package from another folder, under other names.
        other_package = os.path.join(cls.elsewhere, "downloads", "the same package")
        shutil.copytree(cls.package, other_package)
        cls.b = release("b", other_package, dict(cls.token_env, SIGN_TIMESTAMP_URL=cls.tsa.url,
                                                 **second_checkout),
                        sources=sources, dist=os.path.join(cls.elsewhere, "dist-b"))
        cls.signed = os.path.join(cls.b[3], "Updater.exe")

        # Copied back into dist as the publisher would, where the release replaces it.
        received = os.path.join(WORK, "dist-c", "Updater.exe")
        os.makedirs(os.path.dirname(received))
        if os.path.exists(cls.signed):
            shutil.copy(cls.signed, received)
        cls.c = release("c", cls.package, dict(cls.trusted, SIGNED=received))
        cls.signature = os.path.join(WORK, "signature.der")
        if os.path.exists(cls.request):
            sign_with_key_file(cls.request, cls.signature, cls.cert, cls.key)
        cls.d = release("d", cls.package, dict(cls.trusted, SIGNATURE=cls.signature))

        cls.stopped_before_the_build = []
        for name, wrong in (("e", {"SIGN_PKCS11_MODULE": "/nonexistent/libtoken.so"}),
                            ("f", {"SIGN_PIN_FILE": "", "SIGN_PIN": "0000"})):
            stale_dist = os.path.join(WORK, "dist-" + name)
            os.makedirs(stale_dist)
            for stale in ("Updater.exe", "velmira-1.00-update-00000000.zip"):
                write(os.path.join(stale_dist, stale), b"an earlier release")
            cls.stopped_before_the_build.append(
                release(name, cls.package, dict(cls.token_env, **wrong), dist=stale_dist))

    @classmethod
    def tearDownClass(cls):
        cls.tsa.__exit__(None, None, None)
        shutil.rmtree(cls.elsewhere, ignore_errors=True)

    def setUp(self):
        for run_ in (self.a, self.b, self.c, self.d):
            self.assertEqual(run_[0], 0, run_[1])
        self.unsigned_build, self.unsigned_dist = self.a[2], self.a[3]

    def test_two_clean_builds_at_different_paths_are_identical(self):
        self.assertEqual(differences(read(os.path.join(self.unsigned_build, "Updater.exe")),
                                     read(os.path.join(self.b[2], "Updater.exe"))), "")

    def test_unsigned_release_says_so_in_one_line_and_ships_the_build(self):
        warnings = [line for line in self.a[1].splitlines() if "NOT SIGNED" in line]
        self.assertEqual(len(warnings), 1, self.a[1])
        for signed in (self.b, self.c, self.d):
            self.assertNotIn("NOT SIGNED", signed[1])
        self.assertEqual(differences(read(os.path.join(self.unsigned_dist, "Updater.exe")),
                                     read(os.path.join(self.unsigned_build, "Updater.exe"))), "")

    def test_dist_ships_the_exe_with_its_package_its_zip_and_their_checksums(self):
        for _, _, _, dist in (self.a, self.b, self.c, self.d):
            zip_name = os.path.basename(zip_in(dist))
            signature = (DETACHED,) if dist != self.unsigned_dist else ()
            for name in PACKAGE_FILES:
                self.assertEqual(read(os.path.join(dist, "data", name)),
                                 read(os.path.join(self.package, name)), name)
            with open(os.path.join(dist, "SHA256SUMS")) as f:
                self.assertEqual(f.read(), "".join(
                    hashlib.sha256(read(os.path.join(dist, name))).hexdigest() + "  " + name + "\n"
                    for name in ("Updater.exe",) + signature + SHIPPED[1:] + (zip_name,)))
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

    def test_token_signature_verifies_against_its_ca_only(self):
        code, output = verify(self.signed, self.ca)
        self.assertEqual(code, 0, output)
        self.assertIn("Message digest algorithm  : SHA256", output)
        self.assertIn("Subject: /CN=TAVRIN Updater test signer token", output)
        code, output = verify(self.signed, self.other_cert)
        self.assertNotEqual(code, 0, output)
        code, output = verify(os.path.join(self.unsigned_dist, "Updater.exe"), self.ca)
        self.assertNotEqual(code, 0, output)

    def test_one_changed_byte_breaks_the_signature(self):
        data = read(self.signed)
        for section in (b".text", b".rsrc"):
            with self.subTest(section=section):
                changed = bytearray(data)
                changed[section_offset(data, section)] ^= 0x01
                path = os.path.join(WORK, "changed.exe")
                write(path, changed)
                code, output = verify(path, self.ca)
                self.assertNotEqual(code, 0, output)
                self.assertIn("MISMATCH", output)

    def test_timestamp_keeps_the_signature_valid_past_the_certificates_expiry(self):
        untimestamped = sign_with_key_file(os.path.join(self.unsigned_build, "Updater.exe"),
                                           os.path.join(WORK, "untimestamped.exe"),
                                           self.cert, self.key)
        after_expiry = str(int(time.time()) + 3 * DAY)
        cases = [
            # (what, exe, verification time, verifies, timestamp verified)
            ("timestamped, now", self.signed, None, True, True),
            ("timestamped, after the certificate expired", self.signed, after_expiry, True, True),
            ("not timestamped, now", untimestamped, None, True, False),
            ("not timestamped, after the certificate expired", untimestamped, after_expiry,
             False, False),
        ]
        for what, exe, when, verifies, timestamped in cases:
            with self.subTest(what):
                code, output = run(["osslsigncode", "verify", "-in", exe, "-CAfile", self.ca,
                                    "-TSA-CAfile", self.ca] + (["-time", when] if when else []))
                self.assertEqual(code == 0, verifies, output)
                self.assertEqual("Timestamp Server Signature verification: ok" in output,
                                 timestamped, output)
        self.assertIn("timestamped", self.b[1])

    def test_signing_adds_the_signature_and_changes_nothing_else(self):
        # So anyone can rebuild the release and compare it with the signed file.
        stripped = os.path.join(WORK, "signature-removed.exe")
        code, output = run(["osslsigncode", "remove-signature", "-in", self.signed,
                            "-out", stripped])
        self.assertEqual(code, 0, output)
        self.assertEqual(differences(read(stripped),
                                     read(os.path.join(self.unsigned_build, "Updater.exe"))), "")

    def test_signed_exe_passes_the_release_checks(self):
        for signed in (self.signed, os.path.join(self.d[3], "Updater.exe")):
            code, output = run([sys.executable, CHECKER, signed])
            self.assertEqual(code, 0, output)

    def test_an_exe_signed_elsewhere_ships_when_it_is_this_build(self):
        self.assertIn("is the rebuilt exe plus a signature", self.c[1])
        self.assertEqual(read(os.path.join(self.c[3], "Updater.exe")), read(self.signed))

    def test_a_signature_from_a_service_is_attached_to_this_build(self):
        self.assertIn(self.request, self.a[1])
        shipped = os.path.join(self.d[3], "Updater.exe")
        code, output = verify(shipped, self.ca)
        self.assertEqual(code, 0, output)
        self.assertIn("Subject: /CN=TAVRIN Updater test signer signer", output)
        self.assertIn("is the rebuilt exe plus a signature", self.d[1])

    def test_exes_signed_elsewhere_that_are_not_this_build_or_not_trusted_are_refused(self):
        build = os.path.join(self.unsigned_build, "Updater.exe")
        changed = bytearray(read(build))
        changed[section_offset(bytes(changed), b".text")] ^= 0x01
        write(os.path.join(WORK, "changed-code.exe"), changed)
        signer = (self.cert, self.key)
        timestamped = ["-ts", self.tsa.url]
        cases = [
            # (what, exe to sign, certificate and key, osslsigncode's options, environment,
            #  the refusal)
            ("another package's build", os.path.join(BUILD_DIRS[0], "Updater.exe"), signer, [],
             {}, ("is not the build for this package", ".rdata")),
            ("one code byte changed before signing", os.path.join(WORK, "changed-code.exe"),
             signer, [], {}, ("1 byte differs from the rebuild", "(.text)")),
            ("signed with a certificate SIGN_CAFILE does not trust", build,
             (self.other_cert, self.other_key), [], {}, ("is not trusted by " + self.ca,)),
            # osslsigncode fails by itself on a server that gives no timestamp; a file signed
            # elsewhere meets only this check.
            ("no timestamp, though SIGN_TIMESTAMP_URL asks for one", build, signer, [],
             {"SIGN_TIMESTAMP_URL": self.tsa.url},
             ("carries no timestamp, though SIGN_TIMESTAMP_URL asks for one",)),
            ("timestamped by an authority SIGN_TSA_CAFILE does not trust", build, signer,
             timestamped, {"SIGN_TSA_CAFILE": self.other_cert},
             ("its timestamp does not verify", "not trusted by the roots in " + self.other_cert)),
        ]
        for what, exe, (cert, key), options, env, refusals in cases:
            with self.subTest(what):
                signed = os.path.join(WORK, "signed-elsewhere.exe")
                if os.path.exists(signed):
                    os.remove(signed)
                sign_with_key_file(exe, signed, cert, key, *options)
                code, output = run(["release/check-signed-elsewhere.sh", build, signed],
                                   env=dict(self.trusted, STEP_LOGS=os.path.join(WORK, "logs"),
                                            **env))
                self.assertNotEqual(code, 0, output)
                line = one_line(output)
                self.assertTrue(line.startswith("REFUSED: " + signed), output)
                for refusal in refusals:
                    self.assertIn(refusal, line)

    def test_a_signing_that_cannot_work_stops_the_release_before_the_build_in_one_line(self):
        reasons = ("no PKCS#11 module at /nonexistent/libtoken.so (SIGN_PKCS11_MODULE)",
                   "the token refused the PIN (SIGN_PIN or SIGN_PIN_FILE)")
        for (code, output, build_dir, dist), reason in zip(self.stopped_before_the_build,
                                                           reasons):
            with self.subTest(reason):
                self.assertNotEqual(code, 0, output)
                self.assertEqual(output, "NOT SIGNED: " + reason + "\n")
                self.assertEqual(os.listdir(dist), [])
                self.assertFalse(os.path.exists(build_dir))

    def test_two_builds_give_the_same_zip_which_unpacks_to_the_dist_files(self):
        # B and C: two clean builds, from two checkouts, shipping the same signed exe.
        self.assertEqual(os.path.basename(zip_in(self.b[3])), os.path.basename(zip_in(self.c[3])))
        self.assertEqual(differences(read(zip_in(self.b[3])), read(zip_in(self.c[3]))), "")
        unsigned_name = os.path.basename(zip_in(self.unsigned_dist))
        self.assertEqual(unsigned_name, os.path.basename(zip_in(self.b[3]))[:-4] + "-unsigned.zip")
        for dist in (self.unsigned_dist, self.b[3]):
            archive = zip_in(dist)
            with zipfile.ZipFile(archive) as z:
                for info in z.infolist():
                    # Nothing of the machine that made it: no owner, permissions or times.
                    self.assertEqual((info.create_system, info.extra, info.date_time),
                                     (0, b"", (1980, 1, 1, 0, 0, 0)), info.filename)
            for tool in ("unzip", "bsdtar", "zipfile"):
                with self.subTest(tool=tool, dist=dist):
                    target = tempfile.mkdtemp(dir=WORK, prefix="unpacked-" + tool)
                    command = {"unzip": ["unzip", "-q", archive, "-d", target],
                               "bsdtar": ["bsdtar", "-xf", archive, "-C", target],
                               "zipfile": [sys.executable, "-m", "zipfile", "-e", archive,
                                           target]}[tool]
                    code, output = run(command)
                    self.assertEqual(code, 0, output)
                    unpacked = sorted(os.path.relpath(os.path.join(folder, name), target)
                                      for folder, _, names in os.walk(target) for name in names)
                    self.assertEqual(unpacked, sorted(SHIPPED))
                    for name in SHIPPED:
                        self.assertEqual(read(os.path.join(target, name)),
                                         read(os.path.join(dist, name)), name)

    def test_buildinfo_names_the_commit_the_tools_and_the_digests(self):
        with open(os.path.join(self.unsigned_dist, "BUILDINFO")) as f:
            info = buildinfo.parse(f.read())
        head, modified = git_state()
        self.assertEqual(info["Source-Commit"], [head])
        self.assertEqual(info["Source-Modified"][0] != "no", modified, info["Source-Modified"])
        tools = dict(tool.split(" ", 1) for tool in info["Tool"])
        for package in ("g++-mingw-w64-i686-posix", "binutils-mingw-w64-i686",
                        "mingw-w64-i686-dev", "cmake"):
            self.assertEqual(tools.get(package), run(["dpkg-query", "-W", "-f=${Version}",
                                                      package])[1], package)
        self.assertEqual(info["Data-SHA256"], [
            hashlib.sha256(read(os.path.join(self.package, name))).hexdigest() + " " + name
            for name in PACKAGE_FILES])
        self.assertEqual(info["Unsigned-Exe-SHA256"], [hashlib.sha256(
            read(os.path.join(self.unsigned_build, "Updater.exe"))).hexdigest()])
        # The signed release from the second checkout of the same commit records the same.
        self.assertEqual(read(os.path.join(self.b[3], "BUILDINFO")),
                         read(os.path.join(self.unsigned_dist, "BUILDINFO")))

    def test_the_detached_signature_rebuilds_the_signed_exe_byte_for_byte(self):
        self.assertFalse(os.path.exists(os.path.join(self.unsigned_dist, DETACHED)))
        build = os.path.join(self.unsigned_build, "Updater.exe")
        for what, dist in (("signed here", self.b[3]), ("signed elsewhere", self.c[3]),
                           ("signed by a service", self.d[3])):
            with self.subTest(what):
                self.assertEqual(differences(
                    attach(os.path.join(dist, DETACHED), build, os.path.join(WORK, "attached.exe")),
                    read(os.path.join(dist, "Updater.exe"))), "")

    def test_windows_trust_api_accepts_what_ships_and_refuses_a_changed_byte_under_wine(self):
        # Wine's WinVerifyTrust checks the Authenticode digest and is lenient about the chain:
        # it accepts the tests' own CA, which no store of the prefix holds (see verify_trust.py).
        attached = os.path.join(WORK, "trust-attached.exe")
        attach(os.path.join(self.b[3], DETACHED), os.path.join(self.unsigned_build, "Updater.exe"),
               attached)
        changed = bytearray(read(self.signed))
        changed[section_offset(bytes(changed), b".text")] ^= 0x01
        write(os.path.join(WORK, "trust-changed.exe"), changed)
        code, output = run([sys.executable, VERIFY_TRUST, "--build-dirs", *BUILD_DIRS,
                            "--work", os.path.join(WORK, "trust"),
                            self.signed + "=ERROR_SUCCESS", attached + "=ERROR_SUCCESS",
                            os.path.join(WORK, "trust-changed.exe=TRUST_E_BAD_DIGEST"),
                            os.path.join(self.unsigned_dist, "Updater.exe=TRUST_E_NOSIGNATURE")])
        self.assertEqual(code, 0, output)
        self.assertEqual(output.count("PASS    "), 4, output)

    def test_verify_release_gives_one_verdict_for_each_release(self):
        variants = os.path.join(WORK, "variants")
        unsigned_zip, signed_zip = zip_in(self.unsigned_dist), zip_in(self.b[3])
        code_at = section_offset(read(self.signed), b".text")

        def variant(name, source_zip, edit):
            """source_zip unpacked, edited, packed again, alone in a folder: a download."""
            folder = os.path.join(variants, name)
            with zipfile.ZipFile(source_zip) as z:
                z.extractall(folder)
            edit(folder)
            path = os.path.join(variants, name + ".zip")
            make_zip.write_zip(folder, path)
            return path

        def flip_code_byte(folder):
            exe = bytearray(read(os.path.join(folder, "Updater.exe")))
            exe[code_at] ^= 0x01
            write(os.path.join(folder, "Updater.exe"), exe)

        def other_compiler(folder):
            flip_code_byte(folder)
            path = os.path.join(folder, "BUILDINFO")
            with open(path) as f:
                text = f.read()
            write(path, re.sub(r"(?m)^Tool: g\+\+-mingw-w64-i686-posix .*$",
                               "Tool: g++-mingw-w64-i686-posix 99.1-1", text).encode())

        def swap_data(folder):
            make_package(os.path.join(folder, "data"), seed=23)

        def append(folder):
            with open(os.path.join(folder, "Updater.exe"), "ab") as f:
                f.write(bytes(8))

        def repacked(name, source_zip, edit):
            """source_zip's entries as they are, changed by edit (a list of (ZipInfo, bytes) to
            a list), in a zip of their own: what make_zip.py never writes."""
            with zipfile.ZipFile(source_zip) as z:
                entries = edit([(info, z.read(info)) for info in z.infolist()])
            path = os.path.join(variants, name + ".zip")
            with zipfile.ZipFile(path, "w") as z, warnings.catch_warnings():
                warnings.simplefilter("ignore")  # a name twice is one of the cases
                for info, data in entries:
                    z.writestr(info, data)
            return path

        stranger = b"MZ a stranger's program"

        def with_entry(name, first=False):
            """One entry more, as make_zip.py writes entries, before or after the release's."""
            extra = [(make_zip.entry(name, len(stranger)), stranger)]
            return lambda entries: extra + entries if first else entries + extra

        def without(name):
            return lambda entries: [e for e in entries if e[0].filename != name]

        def as_symlink(entries):
            for info, _ in entries:
                if info.filename == "data/inst.ini":
                    info.create_system = 3  # Unix, whose mode unzip and bsdtar follow
                    info.external_attr = (stat.S_IFLNK | 0o777) << 16
            return entries

        def table_past_the_end(folder):
            exe = bytearray(read(os.path.join(folder, "Updater.exe")))
            _, security_at, _ = signed_matches_build.layout(bytes(exe), "exe")
            struct.pack_into("<I", exe, security_at, len(exe))
            write(os.path.join(folder, "Updater.exe"), exe)

        def garble_signature(folder):
            exe = bytearray(read(os.path.join(folder, "Updater.exe")))
            _, security_at, _ = signed_matches_build.layout(bytes(exe), "exe")
            exe[signed_matches_build.u32(exe, security_at) + 48] ^= 0xFF  # inside its PKCS#7
            write(os.path.join(folder, "Updater.exe"), exe)

        def with_sums(folder, names):
            """folder, with a SHA256SUMS of those of its files made to match them."""
            write(os.path.join(folder, "SHA256SUMS"), "".join(
                buildinfo.sha256_of(os.path.join(folder, name)) + "  " + name + "\n"
                for name in names).encode())
            return folder

        def beside(name, zip_path, signature):
            """A download folder: the zip with a detached signature beside it."""
            folder = os.path.join(variants, name)
            os.makedirs(folder)
            for path in (zip_path, signature):
                shutil.copy(path, folder)
            return folder

        # Another signed build's detached signature (the service's, from another signer) in
        # place of the release's own, with SHA256SUMS made to match.
        foreign = os.path.join(variants, "foreign-p7s")
        shutil.copytree(self.b[3], foreign)
        shutil.copy(os.path.join(self.d[3], DETACHED), foreign)
        with_sums(foreign, ("Updater.exe", DETACHED) + SHIPPED[1:]
                  + (os.path.basename(zip_in(foreign)),))
        foreign_beside_zip = beside("foreign-p7s-beside-zip", zip_in(foreign),
                                    os.path.join(self.d[3], DETACHED))
        with_sums(foreign_beside_zip, (os.path.basename(zip_in(foreign)), DETACHED))

        unsigned_with_p7s = beside("p7s-beside-unsigned", unsigned_zip,
                                   os.path.join(self.b[3], DETACHED))
        not_a_zip = os.path.join(variants, "not-a-zip.zip")
        write(not_a_zip, b"PK but no zip")
        not_a_folder = os.path.join(variants, "not-a-folder")
        write(not_a_folder, b"")
        # Names that leave the unpacked folder (two levels up is the temporary folder's own
        # parent), or that a Windows unzip tool writes over a release's file; an absolute one
        # that would be new at the top of the file system.
        escape = "/tavrin-verify-release-%d" % os.getpid()
        foreign_names = [("extra", "setup.exe"), ("parent", "../x"),
                         ("grandparent", "../../x"), ("absolute", escape),
                         ("drive", "C:/Updater.exe"), ("backslash", "data\\pac\\bn.tvp"),
                         ("case", "UPDATER.EXE")]
        stale_sums = os.path.join(variants, "stale-sums")
        shutil.copytree(self.unsigned_dist, stale_sums)
        write(os.path.join(stale_sums, "data", "inst.ini"), b"another inst.ini")
        # The same stale file, SHA256SUMS in sha256sum's binary form; and a line of no form.
        stale_binary_sums = os.path.join(variants, "stale-binary-sums")
        shutil.copytree(stale_sums, stale_binary_sums)
        sums_path = os.path.join(stale_binary_sums, "SHA256SUMS")
        write(sums_path, read(sums_path).replace(b"  ", b" *"))
        garbled_sums = os.path.join(variants, "garbled-sums")
        shutil.copytree(self.unsigned_dist, garbled_sums)
        write(os.path.join(garbled_sums, "SHA256SUMS"),
              read(os.path.join(garbled_sums, "SHA256SUMS")) + b"Updater.exe\n")
        # A dist folder whose zip, the download, holds an exe other than the folder's.
        other_zip = os.path.join(variants, "other-zip")
        shutil.copytree(self.unsigned_dist, other_zip)
        shutil.copy(variant("other-zip-exe", unsigned_zip, flip_code_byte),
                    zip_in(other_zip))
        with_sums(other_zip, SHIPPED + (os.path.basename(zip_in(other_zip)),))
        cases = [
            # (what, release, environment, verdict, words in it)
            ("an unsigned zip", unsigned_zip, {}, "REPRODUCED", ["byte for byte (unsigned)"]),
            ("a signed zip, timestamped", signed_zip, self.trusted, "REPRODUCED",
             ["the rebuilt exe plus a signature", "timestamped", "attached is Updater.exe"]),
            ("a signed dist folder", self.b[3], self.trusted, "REPRODUCED", ["timestamped"]),
            ("one byte of the exe changed", variant("changed", unsigned_zip, flip_code_byte),
             {}, "NOT REPRODUCED", ["first difference at 0x%X (.text)" % code_at]),
            ("the data swapped after the build", variant("swapped", unsigned_zip, swap_data),
             {}, "NOT REPRODUCED", ["first difference at 0x", "(.rdata)", "likely cause: ",
                                    "data/inst.ini is not the file the exe was built for"]),
            ("built by another compiler", variant("compiler", unsigned_zip, other_compiler), {},
             "NOT REPRODUCED", ["first difference at 0x%X (.text)" % code_at, "likely cause: ",
                                "the tools differ: g++-mingw-w64-i686-posix 99.1-1 (here "]),
            ("bytes appended after the signature", variant("appended", signed_zip, append),
             self.trusted, "NOT REPRODUCED", ["(after the certificate table)",
                                              "does not end where the file does"]),
            ("a signer SIGN_CAFILE does not trust", signed_zip,
             dict(self.trusted, SIGN_CAFILE=self.other_cert), "NOT REPRODUCED",
             ["but its signature does not verify: the signer's certificate is not trusted by "
              + self.other_cert]),
            ("a file that does not match SHA256SUMS", stale_sums, {}, "NOT REPRODUCED",
             ["data/inst.ini does not match"]),
            ("the same, SHA256SUMS in binary form", stale_binary_sums, {}, "NOT REPRODUCED",
             ["data/inst.ini does not match"]),
            ("a line of SHA256SUMS of no form", garbled_sums, {}, "NOT REPRODUCED",
             ["is not a digest and a file name"]),
            ("a dist folder whose zip holds another exe", other_zip, {}, "NOT REPRODUCED",
             ["holds a Updater.exe other than the folder's"]),
            *[("a zip that also holds " + name,
               repacked("name-" + tag, unsigned_zip, with_entry(name)), {}, "NOT REPRODUCED",
               ["the zip holds %s, which no release holds" % name])
              for tag, name in foreign_names],
            ("Updater.exe twice, a stranger's first",
             repacked("twice", unsigned_zip, with_entry("Updater.exe", first=True)), {},
             "NOT REPRODUCED", ["the zip holds Updater.exe twice"]),
            ("data/inst.ini as a symlink", repacked("symlink", unsigned_zip, as_symlink), {},
             "NOT REPRODUCED", ["the zip holds data/inst.ini as other than the plain file"]),
            *[("a zip without " + name, repacked("without-" + name.replace("/", "-"),
                                                 unsigned_zip, without(name)), {},
               "NOT REPRODUCED", ["the release has no " + name])
              for name in ("Updater.exe", "BUILDINFO", "data/pac/bn.tvp")],
            ("a download that is not a zip", not_a_zip, {}, "NOT REPRODUCED",
             ["File is not a zip file"]),
            ("a rebuild that fails", (unsigned_zip, "--build-dir", not_a_folder), {},
             "NOT REPRODUCED", ["the exe could not be rebuilt here"]),
            ("an exe that is not one",
             variant("not-an-exe", unsigned_zip,
                     lambda folder: write(os.path.join(folder, "Updater.exe"), b"text")),
             {}, "NOT REPRODUCED", ["Updater.exe is not an exe"]),
            ("a signature that cannot be attached",
             variant("garbled", signed_zip, garble_signature), self.trusted, "NOT REPRODUCED",
             ["its signature could not be attached to the build"]),
            ("a certificate table past the file's end",
             variant("past-the-end", signed_zip, table_past_the_end), self.trusted,
             "NOT REPRODUCED", ["it has no certificate table within the file"]),
            *[("another build's %s, SHA256SUMS made to match, %s" % (DETACHED, where), release_,
               self.trusted, "NOT REPRODUCED",
               ["%s is not the signature Updater.exe carries" % DETACHED])
              for where, release_ in (
                  ("in the dist folder", foreign),
                  ("beside the zip", os.path.join(foreign_beside_zip,
                                                  os.path.basename(signed_zip))))],
            ("a detached signature beside an unsigned exe",
             os.path.join(unsigned_with_p7s, os.path.basename(unsigned_zip)), {},
             "NOT REPRODUCED", ["%s is published, but Updater.exe carries no signature"
                                % DETACHED]),
        ]
        # Where the check unpacks a zip: nothing may be left there or beside it.
        outer = os.path.join(WORK, "verify-tmp")
        inner = os.path.join(outer, "inner")
        os.makedirs(inner)
        outputs = {}
        for number, (what, release_, env, verdict, words) in enumerate(cases):
            with self.subTest(what):
                # One rebuild from scratch; the others are the same package, or one changed
                # package file away, and share it.
                args = [release_] if isinstance(release_, str) else list(release_)
                code, output = run([sys.executable, VERIFY_RELEASE, "--build-dir",
                                    os.path.join(WORK, "verify-build")] + args +
                                   (["--incremental"] if number else []),
                                   env=dict(NO_SIGNING, STEP_LOGS=os.path.join(WORK, "logs-v"),
                                            TMPDIR=inner, **env))
                outputs[what] = output
                self.assertEqual((os.listdir(outer), os.listdir(inner)), (["inner"], []))
                self.assertFalse(os.path.lexists(escape))
                last = output.strip().splitlines()[-1]
                self.assertEqual(code, 0 if verdict == "REPRODUCED" else 1, output)
                self.assertTrue(last.startswith(verdict + ": "), output)
                for word in words:
                    self.assertIn(word, last)
        self.assertIn("\ntools: differ from this machine's: g++-mingw-w64-i686-posix 99.1-1",
                      outputs["built by another compiler"])

    def test_signed_exe_installs_its_package_and_refuses_a_damaged_one_under_wine(self):
        # An x86-64 build for the same package gets signed too, for machines whose Wine cannot
        # run 32-bit programs.
        build64 = package_build.build("x86-64", self.package, WIN64_BUILD,
                                      log=os.path.join(WORK, "win64-build.log"))
        signed64 = os.path.join(WORK, "win64-signed.exe")
        code, output = run(["release/sign-exe.sh", os.path.join(build64, "Updater.exe"), signed64],
                           env=dict(NO_SIGNING, SIGN_CERT=self.cert, SIGN_KEY=self.key,
                                    SIGN_CAFILE=self.ca))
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
        code, output = run(["release/release.sh", package, os.path.join(WORK, "build-incomplete"),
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


class BuildRecord(unittest.TestCase):
    """buildinfo.py on a small checkout of its own: the commit, and tracked files that differ
    from it named in BUILDINFO and in one line; untracked files are no part of the build; a
    folder that is no checkout (a source archive) names no commit. And the likely causes
    verify-release names from the checkout it runs in, against a BUILDINFO."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="updater-buildinfo.")
        self.addCleanup(shutil.rmtree, self.folder)
        self.source = os.path.join(self.folder, "source")
        os.makedirs(self.source)
        for name in ("a.cpp", "b.cpp"):
            write(os.path.join(self.source, name), b"int x;\n")
        # git must not find a checkout above the folder: it is no checkout until commit().
        patcher = unittest.mock.patch.dict(os.environ, GIT_CEILING_DIRECTORIES=self.folder)
        patcher.start()
        self.addCleanup(patcher.stop)

    def commit(self):
        """The folder as a checkout with one commit of its files; that commit."""
        git = ["git", "-C", self.source, "-c", "user.name=test", "-c", "user.email=test@invalid"]
        for command in (["init", "-q"], ["add", "."], ["commit", "-q", "-m", "first"]):
            code, output = run(git + command)
            self.assertEqual(code, 0, output)
        return run(git + ["rev-parse", "HEAD"])[1].strip()

    def test_cases(self):
        package = make_package(os.path.join(self.folder, "package"))
        exe = os.path.join(self.folder, "Updater.exe")
        write(exe, b"MZ")

        def record():
            result = subprocess.run([sys.executable, BUILDINFO, self.source, package, exe],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            info = buildinfo.parse(result.stdout)
            return info["Source-Commit"] + info["Source-Modified"] + [result.stderr]

        self.assertEqual(record(), ["none (not a git checkout)", "no", ""])
        head = self.commit()
        cases = [
            # (what, a file written, Source-Modified, the one line); each keeps the one before
            ("as committed", None, "no", ""),
            ("an untracked file", ("c.cpp", b"int z;\n"), "no", ""),
            ("a tracked file changed", ("b.cpp", b"int y;\n"), "yes: b.cpp",
             "MODIFIED SOURCES: 1 tracked file differs from commit %s; BUILDINFO says so\n"
             % head[:12]),
        ]
        for what, change, modified, line in cases:
            with self.subTest(what):
                if change:
                    write(os.path.join(self.source, change[0]), change[1])
                self.assertEqual(record(), [head, modified, line])

    def test_verify_release_names_the_checkout_it_runs_in_as_a_likely_cause(self):
        def causes(commit, modified):
            info = buildinfo.parse("Source-Commit: %s\nSource-Modified: %s\n" % (commit, modified))
            with unittest.mock.patch.object(verify_release, "ROOT", self.source), \
                    contextlib.redirect_stdout(io.StringIO()):
                return verify_release.compare_source(info)

        other = "0123456789abcdef0123456789abcdef01234567"
        self.assertEqual(causes(other, "no"), "this folder is not a git checkout of commit "
                         + other)
        head = self.commit()
        cases = [
            # (what, a file written, BUILDINFO's commit and Source-Modified, the likely causes);
            # each keeps the one before
            ("the commit BUILDINFO names", None, (head, "no"), ""),
            ("another commit", None, (other, "no"), "this checkout is not commit " + other),
            ("a release built from modified sources", None, (head, "yes: a.cpp"),
             "the release was built from modified sources"),
            ("a tracked file changed here", ("b.cpp", b"int y;\n"), (head, "no"),
             "this checkout has 1 modified tracked files"),
        ]
        for what, change, recorded, expected in cases:
            with self.subTest(what):
                if change:
                    write(os.path.join(self.source, change[0]), change[1])
                self.assertEqual(causes(*recorded), expected)


class SignedFileLayout(unittest.TestCase):
    """signed_matches_build.py on a signed file changed in each way signing never changes one:
    only the checksum, the security entry and the certificate table at the end may differ
    from the build."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="updater-layout.")
        cls.cert, cls.key = make_certificate(cls.folder, "signer")
        cls.build = os.path.join(BUILD_DIRS[0], "Updater.exe")
        cls.signed_path = sign_with_key_file(cls.build, os.path.join(cls.folder, "signed.exe"),
                                             cls.cert, cls.key)
        cls.signed = read(cls.signed_path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_cases(self):
        build = read(self.build)
        checksum_at, security_at, _ = signed_matches_build.layout(build, "build")
        table_at = len(build)
        pe = struct.unpack_from("<I", build, 0x3C)[0]

        def changed(edit, fix_checksum=True):
            data = bytearray(self.signed)
            edit(data)
            if fix_checksum:
                struct.pack_into("<I", data, checksum_at,
                                 signed_matches_build.pe_checksum(bytes(data), checksum_at))
            return bytes(data)

        def add(data, at, value):
            struct.pack_into("<I", data, at, struct.unpack_from("<I", data, at)[0] + value)

        def grow_entry(fill):
            def edit(data):
                data += fill
                add(data, security_at + 4, len(fill))
                add(data, table_at, len(fill))
            return edit

        def move_table(data):
            data[table_at:table_at] = bytes(8)
            add(data, security_at, 8)

        cases = [
            # (what, the signed file, the refusal or None)
            ("as signed", self.signed, None),
            ("the entry padded to a longer length with zeros", changed(grow_entry(bytes(8))),
             None),
            ("a byte changed in the headers",
             changed(lambda d: d.__setitem__(pe + 8, 1 ^ d[pe + 8])),
             "1 byte differs from the rebuild, the first at 0x%X (headers)" % (pe + 8)),
            ("bytes appended after the table", changed(lambda d: d.extend(bytes(8))),
             "does not end where the file does"),
            ("the table grown past its one entry",
             changed(lambda d: (d.extend(bytes(8)), add(d, security_at + 4, 8))),
             "holds other than one signature"),
            ("other bytes after the signature in its entry", changed(grow_entry(b"\x01" * 8)),
             "has bytes after the signature"),
            ("the table not right after the build", changed(move_table),
             "not right after the build"),
            ("an entry that is no Authenticode signature",
             changed(lambda d: struct.pack_into("<H", d, table_at + 6, 1)),
             "not an Authenticode signature"),
            ("a checksum that is not the file's", changed(lambda d: add(d, checksum_at, 1), False),
             "PE checksum"),
            ("the build itself", build, "carries no signature"),
        ]
        for what, signed, refusal in cases:
            with self.subTest(what):
                if refusal is None:
                    signed_matches_build.check(build, signed)
                else:
                    with self.assertRaises(signed_matches_build.Refused) as caught:
                        signed_matches_build.check(build, signed)
                    self.assertIn(refusal, str(caught.exception))

    def test_the_padding_before_the_table_must_be_zero(self):
        # A build whose length is no multiple of 8, which signing pads with zeros up to the
        # table; the release's own is a multiple of 512, with no padding to check.
        build = read(self.build) + b"\x01\x02\x03"
        unaligned = os.path.join(self.folder, "unaligned.exe")
        write(unaligned, build)
        signed = bytearray(read(sign_with_key_file(
            unaligned, os.path.join(self.folder, "unaligned-signed.exe"), self.cert, self.key)))
        signed_matches_build.check(build, bytes(signed))
        checksum_at, _, _ = signed_matches_build.layout(build, "build")
        signed[len(build)] = 0x01
        struct.pack_into("<I", signed, checksum_at,
                         signed_matches_build.pe_checksum(bytes(signed), checksum_at))
        with self.assertRaises(signed_matches_build.Refused) as caught:
            signed_matches_build.check(build, bytes(signed))
        self.assertIn("the padding before its certificate table is not zero", str(caught.exception))

    def test_the_detached_signature_must_give_the_signed_file_from_its_build(self):
        # release.sh writes Updater.exe.p7s through this; a refusal must leave no file there.
        other_build = bytearray(read(self.build))
        code_at = section_offset(bytes(other_build), b".text")
        other_build[code_at] ^= 0x01
        write(os.path.join(self.folder, "other-build.exe"), other_build)
        out = os.path.join(self.folder, "detached.p7s")
        cases = [
            # (what, the build, exit code, the line)
            ("its own build", self.build, 0, out + ": its signature, attached to the build, "
             "gives it byte for byte"),
            ("a build with one code byte changed", os.path.join(self.folder, "other-build.exe"),
             1, "REFUSED: %s: the build with its signature attached is not the signed file: "
             "first difference at 0x%X (.text)" % (self.signed_path, code_at)),
        ]
        for what, build, expected, line in cases:
            with self.subTest(what):
                write(out, b"left from before")
                code, output = run([sys.executable, DETACHED_SIGNATURE, self.signed_path, build,
                                    out])
                self.assertEqual((code, one_line(output)), (expected, line))
                self.assertEqual(os.path.exists(out), expected == 0)


def free_port():
    """A port on 127.0.0.1 that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Signing(unittest.TestCase):
    """release/sign-exe.sh on its own: each way of giving a certificate, and its refusals, each
    in one line. osslsigncode runs through a stand-in that records its command lines, where no
    password or PIN may appear: any user of the machine can read them."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="updater-signing.")
        cls.cert, cls.key = make_certificate(cls.folder, "signer")
        cls.other_cert, _ = make_certificate(cls.folder, "stranger")
        cls.pfx = os.path.join(cls.folder, "signer.pfx")
        code, output = run(["openssl", "pkcs12", "-export", "-inkey", cls.key, "-in", cls.cert,
                            "-out", cls.pfx, "-passout", "pass:pa ss'word"])
        assert code == 0, output
        os.makedirs(os.path.join(cls.folder, "ca"))
        cls.tsa = LocalTsa(os.path.join(cls.folder, "ca")).__enter__()
        cls.token = SoftToken(os.path.join(cls.folder, "token"))
        cls.token_cert, _ = cls.tsa.issue_signer("token", 1, public_key=cls.token.public_key)
        cls.token.store_certificate(cls.token_cert)
        cls.pin_file = os.path.join(cls.folder, "pin")
        write(cls.pin_file, cls.token.pin.encode() + b"\n")
        cls.exe = os.path.join(BUILD_DIRS[0], "Updater.exe")
        shim = os.path.join(cls.folder, "bin")
        os.makedirs(shim)
        cls.argv_log = os.path.join(cls.folder, "osslsigncode-argv")
        write(os.path.join(shim, "osslsigncode"), (
            "#!/bin/sh\nprintf '%%s\\n' \"$*\" >>'%s'\nexec %s \"$@\"\n"
            % (cls.argv_log, shutil.which("osslsigncode"))).encode())
        os.chmod(os.path.join(shim, "osslsigncode"), 0o755)
        cls.path = shim + os.pathsep + os.environ["PATH"]

    @classmethod
    def tearDownClass(cls):
        cls.tsa.__exit__(None, None, None)
        shutil.rmtree(cls.folder)

    def test_cases(self):
        token = dict(self.token.env, SIGN_PKCS11_MODULE=self.token.module,
                     SIGN_KEY=self.token.key_uri, SIGN_CERT=self.token.cert_uri,
                     SIGN_PIN=self.token.pin, SIGN_CAFILE=self.tsa.ca)
        key_file = {"SIGN_CERT": self.cert, "SIGN_KEY": self.key}
        cases = [
            # (what, environment, exit code expected, the one line of a refusal)
            ("PEM certificate and key", key_file, 0, None),
            ("PKCS#12 file", {"SIGN_PFX": self.pfx, "SIGN_PASS": "pa ss'word"}, 0, None),
            ("PKCS#12 file, wrong password", {"SIGN_PFX": self.pfx, "SIGN_PASS": "password"},
             1, "could not be read"),
            ("trusted certificates that do not include the signer",
             dict(key_file, SIGN_CAFILE=self.other_cert), 1, "is not trusted by"),
            ("no certificate", {}, 3, "no certificate"),
            ("token, its certificate on the token, PIN in the environment", token, 0, None),
            ("token, certificate in a file, PIN in a file",
             dict(token, SIGN_CERT=self.token_cert, SIGN_PIN="", SIGN_PIN_FILE=self.pin_file),
             0, None),
            ("token, wrong PIN", dict(token, SIGN_PIN="0000"), 1, "the token refused the PIN"),
            ("token, no module there", dict(token, SIGN_PKCS11_MODULE="/nonexistent/p11.so"), 1,
             "no PKCS#11 module at /nonexistent/p11.so"),
            ("token, a module that is not one", dict(token, SIGN_PKCS11_MODULE=self.cert), 1,
             "could not be loaded"),
            ("token, no such key", dict(token, SIGN_KEY=self.token.key_uri.replace(
                "object=signer", "object=nobody")), 1, "no private key at pkcs11:"),
            ("token, no such certificate", dict(token, SIGN_CERT=self.token.cert_uri.replace(
                "object=signer", "object=nobody")), 1, "no certificate at pkcs11:"),
            ("token, no PIN", dict(token, SIGN_PIN=""), 1, "no PIN for the token"),
            ("token, a certificate of another key", dict(token, SIGN_CERT=self.cert), 1,
             "the key (SIGN_KEY) is not the certificate's (SIGN_CERT)"),
            ("token, PIN inside the URI", dict(token, SIGN_PIN="",
                                               SIGN_KEY=self.token.key_uri + ";pin-value=1"),
             1, "carries pin-value"),
            ("time-stamping server unreachable",
             dict(key_file, SIGN_TIMESTAMP_URL="http://127.0.0.1:%d/" % free_port()), 1,
             "no timestamp from http://127.0.0.1:"),
        ]
        secrets = ("pa ss'word", "password", self.token.pin, "0000")
        for what, env, expected, refusal in cases:
            with self.subTest(what):
                out = os.path.join(self.folder, "signed.exe")
                write(out, b"left from before")
                write(self.argv_log, b"")
                code, output = run(["release/sign-exe.sh", self.exe, out],
                                   env=dict(NO_SIGNING, PATH=self.path,
                                            STEP_LOGS=os.path.join(self.folder, "logs"), **env))
                self.assertEqual(code, expected, output)
                if expected == 0:
                    self.assertEqual(verify(out, env.get("SIGN_CAFILE", self.cert))[0], 0)
                else:
                    self.assertFalse(os.path.exists(out), "a failed signing left " + out)
                    self.assertIn(refusal, one_line(output))
                with open(self.argv_log) as f:
                    command_lines = f.read()
                for secret in secrets:
                    self.assertNotIn(secret, command_lines)

    def test_make_refuses_a_secret_among_its_arguments(self):
        for secret in ("SIGN_PIN", "SIGN_PASS"):
            with self.subTest(secret):
                code, output = run(["make", "release", "PACKAGE=tests/package",
                                    secret + "=4711"])
                self.assertEqual(code, 2, output)
                self.assertIn("can be read by any user", output)


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) < 3 or args[0] != "--build-dirs":
        sys.stderr.write("usage: test_release.py --build-dirs WIN32_BUILD WIN64_BUILD"
                         " [unittest options]\n")
        sys.exit(2)
    BUILD_DIRS = [os.path.abspath(args[1]), os.path.abspath(args[2])]
    sys.argv = [sys.argv[0]] + args[3:]
    unittest.main()
