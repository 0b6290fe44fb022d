#!/usr/bin/env python3
"""Check the release properties of a built Updater.exe.

Usage: check_exe.py UPDATER.EXE [--manifest res/updater.manifest]

Reads the PE file with the pefile library (Debian's python3-pefile, so run it with
/usr/bin/python3) and checks:
  - machine i386 or amd64, GUI subsystem;
  - the exploit mitigations in the DLL characteristics word: ASLR (with a relocation table to
    move the image by), DEP, terminal-server aware; on i386 NO_SEH, with no instruction in the
    code that registers a frame-based SEH handler; on amd64 high-entropy ASLR;
  - imports exactly the DLLs of IMPORTED_DLLS (no MinGW runtime DLL), nothing delay-loaded;
  - resources exactly: icon group 101 (four uncompressed bitmap images, 256/24, 48/24, 32/24,
    16/32 bits), version block 1 with the specified values, manifest 1 equal to the manifest
    file; every one in language 0x0411 and nothing else;
  - the manifest's content: highest available rights, Common Controls 6, Windows 7, 8, 8.1 and
    10/11 declared supported, DPI awareness per-monitor v2 falling back to system-aware, and no
    other Windows setting.
Prints what it found. Exits 0 when everything holds, 1 when a check fails, 2 when the file
cannot be read as a PE image at all.
"""

import argparse
import os
import struct
import sys
import xml.etree.ElementTree as ElementTree

try:
    import pefile
except ImportError:
    sys.exit("check_exe.py needs pefile: install python3-pefile and run with /usr/bin/python3")

MACHINES = {0x014C: "i386", 0x8664: "amd64"}
SUBSYSTEM_GUI = 2
# Every DLL the import table may name, and each of them must be there: the loader resolves
# these before any of the updater's code runs. Both are mapped from the system folder before
# the exe's first instruction; user32, advapi32 and shell32 are loaded by the updater itself,
# from the system folder, after it has restricted the DLL search. Lower case.
IMPORTED_DLLS = {"kernel32.dll", "msvcrt.dll"}
FORBIDDEN_DLL_PREFIXES = ("libstdc++", "libgcc", "libwinpthread")

# DLL characteristics the image must carry, by machine. NO_SEH only means something on i386,
# where exception handlers are registered on the stack: this toolchain cannot list the image's
# handlers for SafeSEH, so the image declares it has none, and none may then run.
DYNAMIC_BASE, HIGH_ENTROPY_VA, NX_COMPAT, NO_SEH, TERMINAL_SERVER_AWARE = (
    0x40, 0x20, 0x100, 0x400, 0x8000)
COMMON_MITIGATIONS = {DYNAMIC_BASE: "DYNAMIC_BASE (ASLR)", NX_COMPAT: "NX_COMPAT (DEP)",
                      TERMINAL_SERVER_AWARE: "TERMINAL_SERVER_AWARE"}
MITIGATIONS = {
    "i386": {**COMMON_MITIGATIONS, NO_SEH: "NO_SEH"},
    "amd64": {**COMMON_MITIGATIONS, HIGH_ENTROPY_VA: "HIGH_ENTROPY_VA (64-bit ASLR)"},
}
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
BASERELOC_DIRECTORY = 5
SEGMENT_FS = 0x64

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
RESOURCE_TYPE_NAMES = {RT_ICON: "RT_ICON", RT_GROUP_ICON: "RT_GROUP_ICON",
                       RT_VERSION: "RT_VERSION", RT_MANIFEST: "RT_MANIFEST"}
LANGUAGE = 0x0411
ICON_GROUP_ID = 101
VERSION_ID = 1
MANIFEST_ID = 1
ICON_IMAGES = [(256, 24), (48, 24), (32, 24), (16, 32)]  # (size, bits per pixel)

VERSION_FIXED = {
    "FileVersion": (0, 475, 0, 0),
    "ProductVersion": (0, 475, 0, 0),
    "FileFlagsMask": 0x3F,
    "FileFlags": 0,
    "FileOS": 0x00040004,      # VOS_NT_WINDOWS32
    "FileType": 1,             # VFT_APP
    "FileSubtype": 0,
    "FileDate": (0, 0),
}
STRING_TABLE_KEY = "041104b0"
VERSION_STRINGS = {
    "FileDescription": "TAVRIN Updater",
    "ProductName": "TAVRIN Updater",
    "FileVersion": "0, 475, 0, 0",
    "ProductVersion": "0, 475, 0, 0",
    "OriginalFilename": "Updater.exe",
    "CompanyName": "",
    "LegalCopyright": "",
    "Comments": "",
    "LegalTrademarks": "",
    "PrivateBuild": "",
    "SpecialBuild": "",
}
INTERNAL_NAME_KEY = "InternalName"  # any short non-empty name
TRANSLATION = [(0x0411, 0x04B0)]

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMMON_CONTROLS = {
    "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
    "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*",
}
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
# The systems the updater declares it supports, as Microsoft publishes their ids; without them
# Windows runs it with the behaviour it keeps for programs written for Vista.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
# DPI awareness: per-monitor v2 where Windows has it (10, 1703 on), else system-aware; the
# older dpiAware is read by systems before Windows 10 1607, dpiAwareness by the later ones.
# Nothing else in windowsSettings: no longPathAware (the paths are fixed MAX_PATH buffers), no
# activeCodePage (the texts are Shift-JIS for the system's ANSI code page).
WINDOWS_SETTINGS = {
    "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware": ["true"],
    "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness":
        ["permonitorv2", "system"],
}


class BadImage(Exception):
    """The file holds something this checker cannot read as the resource it should be."""


class Report:
    """Collects findings; a failed check does not stop the others."""

    def __init__(self):
        self.failures = []

    def info(self, text):
        print("  " + text)

    def check(self, condition, text):
        if condition:
            print("ok    " + text)
        else:
            print("FAIL  " + text)
            self.failures.append(text)
        return condition


# --- Image ---------------------------------------------------------------------------------

def load(data):
    """The parsed image, with the import, delay-import and resource directories read."""
    image = pefile.PE(data=data, fast_load=True)
    image.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"],
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"],
    ])
    return image


def dll_names(entries):
    return [entry.dll.decode("ascii", "replace") for entry in entries]


def resource_key(entry):
    """A resource directory entry's id, or its name as text."""
    return str(entry.name) if entry.name is not None else entry.id


def resources(image):
    """Every resource as (type, name, language, bytes), walking type/name/language."""
    found = []
    root = getattr(image, "DIRECTORY_ENTRY_RESOURCE", None)
    for rtype in root.entries if root else []:
        if not hasattr(rtype, "directory"):
            raise BadImage("resource type %r is not a directory" % (resource_key(rtype),))
        for name in rtype.directory.entries:
            if not hasattr(name, "directory"):
                raise BadImage("resource %r/%r is not a directory"
                               % (resource_key(rtype), resource_key(name)))
            for language in name.directory.entries:
                if not hasattr(language, "data"):
                    raise BadImage("resource %r/%r/%r nests too deep"
                                   % (resource_key(rtype), resource_key(name),
                                      resource_key(language)))
                leaf = language.data.struct
                found.append((resource_key(rtype), resource_key(name), resource_key(language),
                              image.get_data(leaf.OffsetToData, leaf.Size)))
    return found


def describe(rtype, name, language):
    kind = RESOURCE_TYPE_NAMES.get(rtype, "type %r" % (rtype,))
    tongue = "0x%04X" % language if isinstance(language, int) else repr(language)
    return "%s %s (language %s)" % (kind, name, tongue)


# --- Checks: image ------------------------------------------------------------------------

def list_sizes(image, data, report):
    """The sizes a release note gives: the file, its code and its resources."""
    sizes = {section.Name.rstrip(b"\0").decode("ascii", "replace"): section.Misc_VirtualSize
             for section in image.sections}
    report.info("size %d bytes: code (.text) %d bytes, resources (.rsrc) %d bytes"
                % (len(data), sizes.get(".text", 0), sizes.get(".rsrc", 0)))


def check_headers(image, report):
    number = image.FILE_HEADER.Machine
    machine = MACHINES.get(number)
    report.check(machine is not None, "machine: %s (0x%04X)" % (machine or "unexpected", number))
    subsystem = image.OPTIONAL_HEADER.Subsystem
    report.check(subsystem == SUBSYSTEM_GUI,
                 "subsystem: %d (expected %d, Windows GUI)" % (subsystem, SUBSYSTEM_GUI))


def check_imports(image, report):
    dlls = dll_names(getattr(image, "DIRECTORY_ENTRY_IMPORT", []))
    delayed = dll_names(getattr(image, "DIRECTORY_ENTRY_DELAY_IMPORT", []))
    report.info("imported DLLs: " + (", ".join(dlls) or "none"))
    runtime = [d for d in dlls + delayed if d.lower().startswith(FORBIDDEN_DLL_PREFIXES)]
    report.check(not runtime, "no MinGW runtime DLL imported" +
                 (": found " + ", ".join(runtime) if runtime else ""))
    names = {d.lower() for d in dlls}
    extra, missing = sorted(names - IMPORTED_DLLS), sorted(IMPORTED_DLLS - names)
    report.check(not extra and not missing, "imports exactly " + ", ".join(sorted(IMPORTED_DLLS)) +
                 (": also " + ", ".join(extra) if extra else "") +
                 (": missing " + ", ".join(missing) if missing else ""))
    # A delay-loaded DLL is looked up at its first call, through the same search order.
    report.check(not delayed,
                 "nothing delay-loaded" + (": " + ", ".join(delayed) if delayed else ""))


def seh_registrations(code):
    """Offsets in i386 code of instructions that write the head of the SEH chain, fs:[0]:
    how a function puts a frame-based exception handler on the stack. A scan of the bytes for
    the encodings with a plain 32-bit offset of 0 (mov from a register or an immediate, pop),
    which is what compilers and hand-written registrations use."""
    found = []
    at = code.find(SEGMENT_FS)
    while at >= 0:
        opcode, operand = code[at + 1:at + 2], code[at + 2:at + 3]
        if opcode == b"\xA3" and code[at + 2:at + 6] == b"\0\0\0\0":
            found.append(at)  # mov fs:[0], eax
        elif (opcode in (b"\x89", b"\xC7", b"\x8F") and operand and operand[0] & 0xC7 == 0x05
              and (opcode == b"\x89" or operand[0] == 0x05)
              and code[at + 3:at + 7] == b"\0\0\0\0"):
            found.append(at)  # mov fs:[0], reg / mov dword fs:[0], imm / pop fs:[0]
        at = code.find(SEGMENT_FS, at + 1)
    return found


def check_mitigations(image, report):
    machine = MACHINES.get(image.FILE_HEADER.Machine)
    if machine is None:
        return  # check_headers names it
    flags = image.OPTIONAL_HEADER.DllCharacteristics
    report.info("DLL characteristics: 0x%04X" % flags)
    for bit, name in sorted(MITIGATIONS[machine].items()):
        report.check(flags & bit, "%s set (0x%X)" % (name, bit))
    relocations = image.OPTIONAL_HEADER.DATA_DIRECTORY[BASERELOC_DIRECTORY].Size
    stripped = image.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED
    report.check(relocations > 0 and not stripped,
                 "relocation table present, so ASLR can move the image (%d bytes%s)"
                 % (relocations, ", marked stripped" if stripped else ""))
    if machine == "i386":
        writes = [(section.Name.rstrip(b"\0").decode("ascii", "replace"), offset)
                  for section in image.sections
                  if section.Characteristics & 0x20000000  # executable
                  for offset in seh_registrations(section.get_data())]
        report.check(not writes, "no SEH handler registered in the code (no write to fs:[0])" +
                     "".join(": %s+0x%X" % write for write in writes))


# --- Checks: resources --------------------------------------------------------------------

def check_resource_set(found, icon_ids, report):
    """Exactly the expected resources, each in one language, 0x0411."""
    expected = {(RT_GROUP_ICON, ICON_GROUP_ID), (RT_VERSION, VERSION_ID),
                (RT_MANIFEST, MANIFEST_ID)}
    expected |= {(RT_ICON, i) for i in icon_ids}
    present = [(rtype, name) for rtype, name, _, _ in found]
    extra = sorted({p for p in present if p not in expected}, key=repr)
    missing = sorted(expected - set(present), key=repr)
    twice = sorted({p for p in present if present.count(p) > 1}, key=repr)
    report.check(not extra, "no other resources" + (": also %r" % extra if extra else ""))
    report.check(not missing, "all expected resources present" +
                 (": missing %r" % missing if missing else ""))
    report.check(not twice, "each resource in one language only" +
                 (": %r" % twice if twice else ""))
    wrong = [describe(t, n, l) for t, n, l, _ in found if l != LANGUAGE]
    report.check(not wrong, "every resource in language 0x%04X" % LANGUAGE +
                 (": not " + ", ".join(wrong) if wrong else ""))


def list_resources(found, report):
    for rtype, name, language, data in found:
        report.info("resource %s, %d bytes" % (describe(rtype, name, language), len(data)))


def find_resource(found, rtype, name):
    for t, n, _, data in found:
        if (t, n) == (rtype, name):
            return data
    return None


def icon_group_entries(data):
    """(width, height, planes, bits, bytes, icon id) of each GRPICONDIRENTRY."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if (reserved, kind) != (0, 1) or len(data) != 6 + 14 * count:
        raise BadImage("malformed icon group (reserved %d, type %d, count %d, %d bytes)"
                       % (reserved, kind, count, len(data)))
    entries = []
    for i in range(count):
        w, h, _, _, planes, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        entries.append((w or 256, h or 256, planes, bits, size, icon_id))
    return entries


def bitmap_problems(data, size, bits):
    """Why an RT_ICON image is not an uncompressed bitmap of size x size at bits; [] if it is."""
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        return ["PNG-compressed"]
    if len(data) < 40:
        return ["%d bytes, too short for a BITMAPINFOHEADER" % len(data)]
    header_size, width, height, planes, bit_count, compression = struct.unpack_from("<IiiHHI", data)
    problems = []
    for what, got, want in (("header size", header_size, 40), ("width", width, size),
                            ("height (with mask)", height, 2 * size), ("planes", planes, 1),
                            ("bit count", bit_count, bits), ("compression", compression, 0)):
        if got != want:
            problems.append("%s %d, expected %d" % (what, got, want))
    expected = 40 + (size * bits // 8 + 3) // 4 * 4 * size + (size + 31) // 32 * 4 * size
    if not problems and len(data) != expected:
        problems.append("%d bytes, expected %d (header, colours, mask)" % (len(data), expected))
    return problems


def check_icon(found, report):
    group = find_resource(found, RT_GROUP_ICON, ICON_GROUP_ID)
    if not report.check(group is not None, "icon group %d present" % ICON_GROUP_ID):
        return []
    entries = icon_group_entries(group)
    for w, h, planes, bits, size, icon_id in entries:
        report.info("icon group entry %d: %dx%d, %d bits, planes %d, %d bytes"
                    % (icon_id, w, h, bits, planes, size))
    shapes = sorted(((w, bits) for w, h, _, bits, _, _ in entries if w == h), reverse=True)
    report.check(len(entries) == len(ICON_IMAGES) and shapes == sorted(ICON_IMAGES, reverse=True),
                 "icon group holds exactly %s"
                 % ", ".join("%dx%d/%d" % (s, s, b) for s, b in ICON_IMAGES))
    for w, h, planes, bits, size, icon_id in entries:
        image = find_resource(found, RT_ICON, icon_id)
        if not report.check(image is not None, "icon image %d present" % icon_id):
            continue
        problems = bitmap_problems(image, w, bits)
        if planes != 1:
            problems.append("group entry says %d planes" % planes)
        if size != len(image):
            problems.append("group entry says %d bytes, image has %d" % (size, len(image)))
        report.check(not problems, "icon image %d is an uncompressed %dx%d bitmap at %d bits%s"
                     % (icon_id, w, h, bits, ": " + "; ".join(problems) if problems else ""))
    return [entry[5] for entry in entries]


def text(value):
    return value.decode("utf-8", "replace")


def check_fixed_info(image, report):
    fixed = getattr(image, "VS_FIXEDFILEINFO", [None])[0]
    if not report.check(fixed is not None and fixed.Signature == 0xFEEF04BD,
                        "VS_FIXEDFILEINFO present (signature 0xFEEF04BD)"):
        return
    got = {
        "FileVersion": (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                        fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF),
        "ProductVersion": (fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                           fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF),
        "FileFlagsMask": fixed.FileFlagsMask, "FileFlags": fixed.FileFlags, "FileOS": fixed.FileOS,
        "FileType": fixed.FileType, "FileSubtype": fixed.FileSubtype,
        "FileDate": (fixed.FileDateMS, fixed.FileDateLS),
    }
    for name, want in VERSION_FIXED.items():
        report.check(got[name] == want,
                     "version %s: %s (expected %s)" % (name, show(got[name]), show(want)))


def show(value):
    if isinstance(value, tuple):
        return ".".join(str(v) for v in value)
    return "0x%X" % value


def check_string_table(table, report):
    key = text(table.LangID)
    report.check(key == STRING_TABLE_KEY,
                 "string table key %r (expected %r)" % (key, STRING_TABLE_KEY))
    strings = {text(k): text(v) for k, v in table.entries.items()}
    for name, value in strings.items():
        report.info("version string %s = %r" % (name, value))
    for name, want in VERSION_STRINGS.items():
        report.check(strings.get(name) == want, "version string %s: %r (expected %r)"
                     % (name, strings.get(name, "<missing>"), want))
    internal = strings.get(INTERNAL_NAME_KEY, "")
    report.check(0 < len(internal) <= 32,
                 "version string %s: %r (a short name)" % (INTERNAL_NAME_KEY, internal))
    extra = sorted(set(strings) - set(VERSION_STRINGS) - {INTERNAL_NAME_KEY})
    report.check(not extra, "no other version strings" +
                 (": also " + ", ".join(extra) if extra else ""))


def check_translation(block, report):
    variables = getattr(block, "Var", [])
    translations = None
    # pefile keeps the last pair of a Var only, so the value's length says whether there is one.
    if (len(variables) == 1 and list(variables[0].entry) == [b"Translation"]
            and variables[0].ValueLength == 4):
        language, code_page = variables[0].entry[b"Translation"].split()
        translations = [(int(language, 16), int(code_page, 16))]
    report.check(translations == TRANSLATION, "VarFileInfo Translation: %s (expected %s)" % (
        translations and ", ".join("0x%04X/0x%04X" % t for t in translations),
        ", ".join("0x%04X/0x%04X" % t for t in TRANSLATION)))


def check_version(image, found, report):
    if not report.check(find_resource(found, RT_VERSION, VERSION_ID) is not None,
                        "version block %d present" % VERSION_ID):
        return
    # pefile reads the version block of RT_VERSION and drops one whose root key is wrong.
    roots = getattr(image, "VS_VERSIONINFO", [])
    key = text(roots[0].Key) if roots else None
    if not report.check(key == "VS_VERSION_INFO", "version root key %r" % key):
        return
    check_fixed_info(image, report)
    children = getattr(image, "FileInfo", [[]])[0]
    blocks = {text(child.Key): child for child in children}
    report.check(sorted(blocks) == ["StringFileInfo", "VarFileInfo"] and len(children) == 2,
                 "version blocks: %s (expected StringFileInfo, VarFileInfo)"
                 % ", ".join(text(c.Key) for c in children))
    if "StringFileInfo" in blocks:
        tables = getattr(blocks["StringFileInfo"], "StringTable", [])
        if report.check(len(tables) == 1, "one string table (found %d)" % len(tables)):
            check_string_table(tables[0], report)
    if "VarFileInfo" in blocks:
        check_translation(blocks["VarFileInfo"], report)


def manifest_problems(text):
    """Why a manifest does not say what the updater needs of it; [] if it does."""
    problems = []
    if not text.startswith(b"\xef\xbb\xbf"):
        problems.append("no UTF-8 byte-order mark")
    declaration = text[3:].split(b"?>", 1)[0]
    if declaration != b'<?xml version="1.0" encoding="UTF-8" standalone="yes"':
        problems.append("XML declaration %r" % declaration)
    try:
        root = ElementTree.fromstring(text[3:])
    except ElementTree.ParseError as error:
        return problems + ["not well-formed XML: %s" % error]
    if root.tag != ASM_V1 + "assembly" or root.get("manifestVersion") != "1.0":
        problems.append("root %s manifestVersion %r" % (root.tag, root.get("manifestVersion")))
    identity = root.find(ASM_V1 + "assemblyIdentity")
    want = {"version": "1.0.0.0", "processorArchitecture": "*", "type": "win32"}
    if (identity is None or any(identity.get(k) != v for k, v in want.items())
            or not identity.get("name")):
        problems.append("assemblyIdentity %r"
                        % (identity.attrib if identity is not None else None))
    level = root.find("%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                      % ((ASM_V3,) * 4))
    if level is None or level.attrib != {"level": "highestAvailable"}:
        problems.append("requestedExecutionLevel %r"
                        % (level.attrib if level is not None else None))
    controls = root.find("%sdependency/%sdependentAssembly/%sassemblyIdentity" % ((ASM_V1,) * 3))
    if controls is None or controls.attrib != COMMON_CONTROLS:
        problems.append("common-controls dependency %r"
                        % (controls.attrib if controls is not None else None))
    return problems + compatibility_problems(root) + windows_settings_problems(root)


def compatibility_problems(root):
    systems = [element.get("Id", "").lower() for element in
               root.findall("%scompatibility/%sapplication/%ssupportedOS" % ((COMPATIBILITY,) * 3))]
    if sorted(systems) != sorted(SUPPORTED_OS):
        missing = [name for key, name in SUPPORTED_OS.items() if key not in systems]
        unknown = [key for key in systems if key not in SUPPORTED_OS]
        return ["supportedOS: missing %s, unknown %s" % (missing, unknown)]
    return []


def windows_settings_problems(root):
    settings = root.findall("%sapplication/%swindowsSettings" % ((ASM_V3,) * 2))
    if len(settings) != 1:
        return ["%d windowsSettings (DPI awareness) in the asm.v3 application" % len(settings)]
    found = {child.tag: [value.strip().lower() for value in (child.text or "").split(",")]
             for child in settings[0]}
    if found != WINDOWS_SETTINGS or len(settings[0]) != len(WINDOWS_SETTINGS):
        return ["windowsSettings %r" % found]
    return []


def check_manifest(found, manifest_path, expected, report):
    data = find_resource(found, RT_MANIFEST, MANIFEST_ID)
    if not report.check(data is not None, "manifest %d present" % MANIFEST_ID):
        return
    report.check(data == expected, "manifest equals %s (%d bytes, file has %d)"
                 % (manifest_path, len(data), len(expected)))
    problems = manifest_problems(data)
    report.check(not problems, "manifest content as specified" +
                 (": " + "; ".join(problems) if problems else ""))


# --- Main ---------------------------------------------------------------------------------

def check(path, data, manifest_path, manifest):
    report = Report()
    print("%s: %d bytes" % (path, len(data)))
    image = load(data)
    list_sizes(image, data, report)
    check_headers(image, report)
    check_mitigations(image, report)
    check_imports(image, report)
    found = resources(image)
    list_resources(found, report)
    icon_ids = check_icon(found, report)
    check_version(image, found, report)
    check_manifest(found, manifest_path, manifest, report)
    check_resource_set(found, icon_ids, report)
    return report.failures


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def main(argv):
    default_manifest = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    os.pardir, os.pardir, "res", "updater.manifest")
    parser = argparse.ArgumentParser(description="Check the release properties of Updater.exe.")
    parser.add_argument("exe")
    parser.add_argument("--manifest", default=os.path.normpath(default_manifest),
                        help="the manifest the exe must embed (default: res/updater.manifest)")
    args = parser.parse_args(argv[1:])
    try:
        data = read_file(args.exe)
        manifest = read_file(args.manifest)
    except OSError as error:
        print("ERROR %s" % error)
        return 2
    try:
        failures = check(args.exe, data, args.manifest, manifest)
    except (pefile.PEFormatError, BadImage, struct.error) as error:
        print("ERROR %s: cannot read as a PE image: %s" % (args.exe, error))
        return 2
    if failures:
        print("%s: %d check(s) failed:" % (args.exe, len(failures)))
        for failure in failures:
            print("  - " + failure)
        return 1
    print("%s: all checks passed" % args.exe)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
