#!/usr/bin/env python3
"""Tests of check_exe.py and of the icon generator, on a built Updater.exe.

Usage: test_check_exe.py UPDATER.EXE [unittest options]

The built exe must pass the checker. Then each test breaks one property in a copy of it (the
subsystem, a mitigation flag, the relocations, an SEH registration in the code, an import, a
resource's language or type, a version value, an icon image, the manifest, a supported system
in the embedded manifest) and expects the checker to fail with exit code 1 and to name what
broke; a file that is not a PE image must give exit code 2. The manifest rules refuse each
declaration of res/updater.manifest taken out or changed. The icon tests run res/make_icon.py
twice and expect the same bytes, and the same image bytes as the exe embeds.
"""

import contextlib
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, os.pardir, os.pardir))
CHECKER = os.path.join(HERE, "check_exe.py")
MAKE_ICON = os.path.join(ROOT, "res", "make_icon.py")
MANIFEST = os.path.join(ROOT, "res", "updater.manifest")

sys.path.insert(0, HERE)
import check_exe  # noqa: E402

EXE = None  # set from the command line


def run_checker(path, manifest=MANIFEST):
    result = subprocess.run([sys.executable, CHECKER, path, "--manifest", manifest],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def resource_directory_entries(image):
    """(level, id, file offset of the 8-byte entry) for every entry of the resource tree."""
    found = []

    def walk(directory, level):
        for entry in directory.entries:
            found.append((level, entry.struct.Name, entry.struct.get_file_offset()))
            if hasattr(entry, "directory"):
                walk(entry.directory, level + 1)

    walk(image.DIRECTORY_ENTRY_RESOURCE, 0)
    return found


class CheckerOnBrokenCopies(unittest.TestCase):
    def setUp(self):
        self.original = read(EXE)
        self.image = check_exe.load(self.original)
        self.found = check_exe.resources(self.image)
        self.folder = tempfile.mkdtemp(prefix="check_exe_test.")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def resource_offset(self, rtype, name):
        """File offset of a resource's data, found by its bytes."""
        data = check_exe.find_resource(self.found, rtype, name)
        self.assertIsNotNone(data, "the built exe lacks resource %r/%r" % (rtype, name))
        offset = self.original.find(data)
        self.assertGreaterEqual(offset, 0)
        return offset

    def expect_failure(self, patches, *messages):
        """Apply (offset, bytes) patches to a copy; the checker must fail naming messages."""
        data = bytearray(self.original)
        for offset, replacement in patches:
            data[offset:offset + len(replacement)] = replacement
        path = os.path.join(self.folder, "Updater.exe")
        with open(path, "wb") as f:
            f.write(data)
        code, output = run_checker(path)
        self.assertEqual(code, 1, output)
        for message in messages:
            self.assertIn("FAIL  " + message, output)

    def test_built_exe_passes(self):
        code, output = run_checker(EXE)
        self.assertEqual(code, 0, output)
        self.assertIn("all checks passed", output)

    def test_console_subsystem(self):
        offset = self.image.OPTIONAL_HEADER.get_field_absolute_offset("Subsystem")
        self.expect_failure([(offset, struct.pack("<H", 3))], "subsystem: 3")

    def test_unknown_machine(self):
        offset = self.image.FILE_HEADER.get_field_absolute_offset("Machine")
        self.expect_failure([(offset, struct.pack("<H", 0x01C4))], "machine: unexpected")

    def test_each_mitigation_flag(self):
        offset = self.image.OPTIONAL_HEADER.get_field_absolute_offset("DllCharacteristics")
        flags = self.image.OPTIONAL_HEADER.DllCharacteristics
        machine = check_exe.MACHINES[self.image.FILE_HEADER.Machine]
        for bit, name in check_exe.MITIGATIONS[machine].items():
            with self.subTest(name):
                self.expect_failure([(offset, struct.pack("<H", flags & ~bit))], name + " set")

    def test_relocations_stripped(self):
        offset = self.image.FILE_HEADER.get_field_absolute_offset("Characteristics")
        characteristics = (self.image.FILE_HEADER.Characteristics
                           | check_exe.IMAGE_FILE_RELOCS_STRIPPED)
        self.expect_failure([(offset, struct.pack("<H", characteristics))],
                            "relocation table present")

    def test_seh_registration_in_code(self):
        if self.image.FILE_HEADER.Machine != 0x014C:
            self.skipTest("frame-based SEH registration is an i386 matter")
        code = next(s for s in self.image.sections if s.Name.startswith(b".text"))
        # push handler; push fs:[0]; mov fs:[0], esp: a handler put on the stack.
        registration = b"\x68\x00\x10\x40\x00\x64\xFF\x35\0\0\0\0\x64\x89\x25\0\0\0\0"
        self.expect_failure([(code.PointerToRawData + 16, registration)],
                            "no SEH handler registered")

    def test_runtime_dll_import(self):
        first = self.image.DIRECTORY_ENTRY_IMPORT[0]
        length = len(first.dll)
        self.assertGreaterEqual(length, 10)
        replacement = (b"libgcc" + b"x" * length)[:length - 4] + b".dll"
        offset = self.image.get_offset_from_rva(first.struct.Name)
        self.expect_failure([(offset, replacement)],
                            "no MinGW runtime DLL imported", "imports exactly")

    def test_other_language(self):
        manifest_language = [offset
                             for level, name, offset in resource_directory_entries(self.image)
                             if level == 2][-1]
        self.expect_failure([(manifest_language, struct.pack("<I", 0x0409))],
                            "every resource in language 0x0411")

    def test_other_resource_type(self):
        types = [offset for level, name, offset in resource_directory_entries(self.image)
                 if level == 0 and name == check_exe.RT_MANIFEST]
        self.expect_failure([(types[0], struct.pack("<I", 23))],
                            "no other resources", "manifest 1 present")

    def test_png_icon_image(self):
        offset = self.resource_offset(check_exe.RT_ICON, 1)
        self.expect_failure([(offset, b"\x89PNG\r\n\x1a\n")], "icon image 1 is an uncompressed")

    def test_compressed_icon_image(self):
        offset = self.resource_offset(check_exe.RT_ICON, 2)
        self.expect_failure([(offset + 16, struct.pack("<I", 3))],
                            "icon image 2 is an uncompressed")

    def test_icon_group_depth(self):
        offset = self.resource_offset(check_exe.RT_GROUP_ICON, check_exe.ICON_GROUP_ID)
        last_entry = offset + 6 + 14 * 3
        self.expect_failure([(last_entry + 6, struct.pack("<H", 24))], "icon group holds exactly")

    def test_version_number(self):
        offset = self.resource_offset(check_exe.RT_VERSION, check_exe.VERSION_ID)
        fixed = self.original.find(struct.pack("<I", 0xFEEF04BD), offset)
        self.expect_failure([(fixed + 8, struct.pack("<I", 476))], "version FileVersion")

    def test_version_flags(self):
        offset = self.resource_offset(check_exe.RT_VERSION, check_exe.VERSION_ID)
        fixed = self.original.find(struct.pack("<I", 0xFEEF04BD), offset)
        self.expect_failure([(fixed + 28, struct.pack("<I", 1))], "version FileFlags:")

    def test_version_string(self):
        offset = self.resource_offset(check_exe.RT_VERSION, check_exe.VERSION_ID)
        text = self.original.find("Updater.exe".encode("utf-16-le"), offset)
        self.expect_failure([(text, "X".encode("utf-16-le"))], "version string OriginalFilename")

    def test_translation(self):
        offset = self.resource_offset(check_exe.RT_VERSION, check_exe.VERSION_ID)
        translation = self.original.find(struct.pack("<HH", 0x0411, 0x04B0), offset)
        self.expect_failure([(translation, struct.pack("<H", 0x0409))], "VarFileInfo Translation")

    def test_manifest_bytes(self):
        offset = self.resource_offset(check_exe.RT_MANIFEST, check_exe.MANIFEST_ID)
        level = self.original.find(b"highestAvailable", offset)
        self.expect_failure([(level, b"highestAvailablX")], "manifest equals",
                            "manifest content as specified")

    def test_manifest_supported_system_read_from_the_exe(self):
        offset = self.resource_offset(check_exe.RT_MANIFEST, check_exe.MANIFEST_ID)
        windows7 = self.original.find(b"{35138b9a-", offset)
        self.expect_failure([(windows7, b"{35138b9b-")], "manifest equals",
                            "manifest content as specified: supportedOS: missing ['Windows 7']")

    def test_manifest_file_differs(self):
        other = os.path.join(self.folder, "other.manifest")
        with open(other, "wb") as f:
            f.write(read(MANIFEST) + b"\n")
        code, output = run_checker(EXE, other)
        self.assertEqual(code, 1, output)
        self.assertIn("FAIL  manifest equals", output)

    def test_not_a_pe_file(self):
        path = os.path.join(self.folder, "Updater.exe")
        with open(path, "wb") as f:
            f.write(self.original[:0x200])
        code, output = run_checker(path)
        self.assertEqual(code, 2, output)
        self.assertIn("cannot read as a PE image", output)


class ImportRules(unittest.TestCase):
    """The import check on import lists the built exe does not have."""

    @staticmethod
    def image(imports, delayed=()):
        def entries(names):
            return [types.SimpleNamespace(dll=name.encode()) for name in names]
        return types.SimpleNamespace(DIRECTORY_ENTRY_IMPORT=entries(imports),
                                     DIRECTORY_ENTRY_DELAY_IMPORT=entries(delayed))

    def failures(self, imports, delayed=()):
        report = check_exe.Report()
        with contextlib.redirect_stdout(io.StringIO()):
            check_exe.check_imports(self.image(imports, delayed), report)
        return [failure.split(":")[0] for failure in report.failures]

    def test_cases(self):
        expected = sorted(name.upper() for name in check_exe.IMPORTED_DLLS)
        exactly = "imports exactly " + ", ".join(sorted(check_exe.IMPORTED_DLLS))
        cases = [
            ("the expected set, any case", expected, (), []),
            ("one missing", expected[1:], (), [exactly]),
            ("one more", expected + ["GDI32.dll"], (), [exactly]),
            ("a runtime DLL", expected + ["libwinpthread-1.dll"], (),
             ["no MinGW runtime DLL imported", exactly]),
            ("an expected DLL delay-loaded", expected, ["USER32.dll"], ["nothing delay-loaded"]),
            ("a runtime DLL delay-loaded", expected, ["libstdc++-6.dll"],
             ["no MinGW runtime DLL imported", "nothing delay-loaded"]),
        ]
        for what, imports, delayed, failing in cases:
            with self.subTest(what):
                self.assertEqual(self.failures(imports, delayed), failing)


class MitigationRules(unittest.TestCase):
    """The flag checks on images of either machine, and the scan for SEH registrations."""

    @staticmethod
    def failures(machine, flags):
        image = types.SimpleNamespace(
            FILE_HEADER=types.SimpleNamespace(Machine=machine, Characteristics=0),
            OPTIONAL_HEADER=types.SimpleNamespace(
                DllCharacteristics=flags,
                DATA_DIRECTORY=[types.SimpleNamespace(Size=8)] * 16),
            sections=[])
        report = check_exe.Report()
        with contextlib.redirect_stdout(io.StringIO()):
            check_exe.check_mitigations(image, report)
        return [failure.split(" set")[0] for failure in report.failures]

    def test_flags_by_machine(self):
        common = check_exe.DYNAMIC_BASE | check_exe.NX_COMPAT | check_exe.TERMINAL_SERVER_AWARE
        cases = [
            ("i386, all it needs", 0x014C, common | check_exe.NO_SEH, []),
            ("i386 without NO_SEH", 0x014C, common, ["NO_SEH"]),
            ("i386 without DEP", 0x014C, (common | check_exe.NO_SEH) & ~check_exe.NX_COMPAT,
             ["NX_COMPAT (DEP)"]),
            ("amd64, all it needs", 0x8664, common | check_exe.HIGH_ENTROPY_VA, []),
            ("amd64 without high-entropy ASLR", 0x8664, common,
             ["HIGH_ENTROPY_VA (64-bit ASLR)"]),
            ("amd64 without terminal-server awareness", 0x8664,
             check_exe.DYNAMIC_BASE | check_exe.NX_COMPAT | check_exe.HIGH_ENTROPY_VA,
             ["TERMINAL_SERVER_AWARE"]),
        ]
        for what, machine, flags, failing in cases:
            with self.subTest(what):
                self.assertEqual(self.failures(machine, flags), failing)

    def test_seh_registration_scan(self):
        zero = b"\0\0\0\0"
        cases = [
            ("mov fs:[0], esp", b"\x90\x64\x89\x25" + zero, [1]),
            ("mov fs:[0], eax (short form)", b"\x64\xA3" + zero, [0]),
            ("mov fs:[0], ecx", b"\x64\x89\x0D" + zero, [0]),
            ("mov dword fs:[0], imm", b"\x64\xC7\x05" + zero + b"\x00\x10\x40\x00", [0]),
            ("pop fs:[0]", b"\x64\x8F\x05" + zero, [0]),
            ("push fs:[0] only reads", b"\x64\xFF\x35" + zero, []),
            ("mov eax, fs:[0x18] reads the TEB", b"\x64\xA1\x18\0\0\0", []),
            ("mov fs:[0x14], eax writes elsewhere", b"\x64\xA3\x14\0\0\0", []),
            ("cut off at the end", b"\x64\x89\x25\0\0", []),
        ]
        for what, code, offsets in cases:
            with self.subTest(what):
                self.assertEqual(check_exe.seh_registrations(code), offsets)


class ManifestRules(unittest.TestCase):
    def test_project_manifest_is_as_specified(self):
        self.assertEqual(check_exe.manifest_problems(read(MANIFEST)), [])

    def test_ui_access_attribute_is_refused(self):
        text = read(MANIFEST).replace(b'level="highestAvailable"',
                                      b'level="highestAvailable" uiAccess="false"')
        self.assertEqual(len(check_exe.manifest_problems(text)), 1)

    def test_each_declaration_is_required(self):
        """Each supported system, each DPI setting, and no other Windows setting."""
        original = read(MANIFEST)
        system = b'<supportedOS Id="{%s}"/>'
        ids = {"7": b"35138b9a-5d96-4fbd-8e2d-a2440225f93a",
               "8.1": b"1f676c76-80e1-4239-95bb-83d0f6d0da78",
               "10": b"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"}
        dpi_aware = b">true</dpiAware>"
        awareness = b">PerMonitorV2, System</dpiAwareness>"
        settings_end = b"</windowsSettings>"
        smi = b' xmlns="http://schemas.microsoft.com/SMI/%s/WindowsSettings"'
        cases = [  # what, text replaced, replacement, words of the one problem
            ("Windows 7 left out", system % ids["7"], b"", "missing ['Windows 7']"),
            ("Windows 8.1 mistyped", ids["8.1"], ids["8.1"][:-1] + b"9", "missing ['Windows 8.1']"),
            ("Windows 10 and 11 twice", system % ids["10"], (system % ids["10"]) * 2, "missing []"),
            ("Vista added", system % ids["7"],
             system % ids["7"] + system % b"e2011457-1546-43c5-a5fe-008deee3d3f0",
             "unknown ['{e2011457"),
            ("compatibility in another namespace", b"compatibility.v1", b"compatibility.v2",
             "missing ['Windows 7'"),
            ("system-unaware before 1607", dpi_aware, b">false</dpiAware>", "['false']"),
            ("per-monitor v1 before 1607", dpi_aware, b">true/pm</dpiAware>", "['true/pm']"),
            ("dpiAware in the 2016 namespace", smi % b"2005" + dpi_aware,
             smi % b"2016" + dpi_aware, "2016/WindowsSettings}dpiAware'"),
            ("dpiAware twice", smi % b"2005" + dpi_aware,
             (smi % b"2005" + dpi_aware) + b"<dpiAware" + (smi % b"2005" + dpi_aware),
             "windowsSettings"),
            ("per-monitor v1 as the fallback", awareness,
             b">PerMonitorV2, PerMonitor</dpiAwareness>", "'permonitor']"),
            ("no fallback", awareness, b">PerMonitorV2</dpiAwareness>", "['permonitorv2']}"),
            ("long paths", settings_end,
             b"<longPathAware%s>true</longPathAware>" % (smi % b"2016") + settings_end,
             "longPathAware"),
            ("UTF-8 as the ANSI code page", settings_end,
             b"<activeCodePage%s>UTF-8</activeCodePage>" % (smi % b"2019") + settings_end,
             "activeCodePage"),
            ("settings outside the asm.v3 application", b'<application xmlns="urn:schemas-'
             b'microsoft-com:asm.v3">', b'<application xmlns="urn:schemas-microsoft-com:asm.v1">',
             "0 windowsSettings"),
        ]
        for what, old, new, words in cases:
            with self.subTest(what):
                self.assertEqual(original.count(old), 1, old)
                problems = check_exe.manifest_problems(original.replace(old, new))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(words, problems[0])

    def test_missing_bom_is_refused(self):
        self.assertIn("no UTF-8 byte-order mark", check_exe.manifest_problems(read(MANIFEST)[3:]))


class IconGenerator(unittest.TestCase):
    def make_icon(self, folder, name):
        path = os.path.join(folder, name)
        subprocess.run([sys.executable, MAKE_ICON, path], check=True)
        return read(path)

    def test_same_bytes_every_run_and_as_embedded(self):
        folder = tempfile.mkdtemp(prefix="make_icon_test.")
        try:
            first = self.make_icon(folder, "a.ico")
            second = self.make_icon(folder, "b.ico")
        finally:
            shutil.rmtree(folder)
        self.assertEqual(first, second)
        found = check_exe.resources(check_exe.load(read(EXE)))
        reserved, kind, count = struct.unpack_from("<HHH", first)
        self.assertEqual((reserved, kind, count), (0, 1, 4))
        for i in range(count):
            size, offset = struct.unpack_from("<II", first, 6 + 16 * i + 8)
            self.assertEqual(check_exe.find_resource(found, check_exe.RT_ICON, i + 1),
                             first[offset:offset + size], "image %d" % (i + 1))


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.stderr.write("usage: test_check_exe.py UPDATER.EXE [unittest options]\n")
        sys.exit(2)
    EXE = sys.argv.pop(1)
    unittest.main()
