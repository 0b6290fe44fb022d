#!/usr/bin/env python3
"""A second reading of Updater.exe's mitigations and imports, by pev (pesec and readpe).

Usage: check_pev.py UPDATER.EXE

check_exe.py reads the image with pefile; this asks tools no one here wrote whether they see
the same: pesec's ASLR, DEP and (on i386) SEH verdicts, readpe's DLL characteristics word with
every flag check_exe.py requires of that machine, a relocation directory, and exactly the
imported DLLs check_exe.py allows. Exits 0 when all agree, 1 when something does not, 2 when
pev cannot read the file.
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_exe  # noqa: E402

MACHINES = {"IMAGE_FILE_MACHINE_I386": "i386", "IMAGE_FILE_MACHINE_AMD64": "amd64"}


def pev(tool, *args):
    """The JSON a pev tool prints for args, or None when it fails."""
    result = subprocess.run([tool, "-f", "json"] + list(args), stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    try:
        return json.loads(result.stdout) if result.returncode == 0 else None
    except ValueError:
        return None


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check_pev.py UPDATER.EXE\n")
        return 2
    exe = argv[1]
    coff = pev("readpe", "-h", "coff", exe)
    optional = pev("readpe", "-h", "optional", exe)
    directories = pev("readpe", "-d", exe)
    imports = pev("readpe", "-i", exe)
    security = pev("pesec", exe)
    if None in (coff, optional, directories, imports, security):
        print("ERROR pev cannot read %s" % exe)
        return 2
    report = check_exe.Report()
    machine = MACHINES.get(coff["COFF/File header"]["Machine"].split()[-1])
    if not report.check(machine is not None,
                        "readpe machine: %s" % coff["COFF/File header"]["Machine"]):
        return 1

    flags = int(optional["Optional/Image header"]["DLL characteristics"], 16)
    report.info("readpe DLL characteristics: 0x%04X" % flags)
    for bit, name in sorted(check_exe.MITIGATIONS[machine].items()):
        report.check(flags & bit, "readpe: %s (0x%X)" % (name, bit))
    relocations = [entry["IMAGE_DIRECTORY_ENTRY_BASERELOC"]
                   for entry in directories["Data directories"]
                   if "IMAGE_DIRECTORY_ENTRY_BASERELOC" in entry]
    size = int(re.search(r"\((\d+) bytes\)", relocations[0]).group(1)) if relocations else 0
    report.check(size > 0, "readpe: relocation directory (%d bytes)" % size)

    verdicts = {"ASLR": "yes", "DEP/NX": "yes"}
    if machine == "i386":
        verdicts["SEH"] = "no"  # pesec's "no": the image is marked to have no SEH handlers
    for name, want in verdicts.items():
        report.check(security.get(name) == want,
                     "pesec %s: %s (expected %s)" % (name, security.get(name), want))

    dlls = sorted(library["Name"].lower() for library in imports.get("Imported functions", []))
    report.check(dlls == sorted(check_exe.IMPORTED_DLLS),
                 "readpe imports: %s (expected %s)"
                 % (", ".join(dlls), ", ".join(sorted(check_exe.IMPORTED_DLLS))))

    if report.failures:
        print("%s: pev disagrees on %d point(s)" % (exe, len(report.failures)))
        return 1
    print("%s: pev agrees" % exe)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
