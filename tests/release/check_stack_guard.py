#!/usr/bin/env python3
"""Check, in the objects Updater.exe is linked from, which functions the stack guard protects.

Usage: check_stack_guard.py BUILD_DIR

Disassembles (with the build's own objdump, from CMakeCache.txt) libupdater_core.a and the
objects of the Updater target. A function is protected when it calls the guard's failure
handler: that call is the check before it returns. Requires:
  - the updater's procedure is protected: REQUIRED_PROTECTED, functions that hold a path
    buffer of their own (and the others are listed);
  - the entry point, the seeding of the guard and the failure handler are not: the guard
    changes while they run, so a check in them would always fail, or never run.
Exits 0 when all holds, 1 when not, 2 when the build cannot be read.
"""

import os
import re
import subprocess
import sys

REQUIRED_PROTECTED = ("RunUpdate()", "ResolveSaveFolder(", "ListFiles(")
NEVER_PROTECTED = ("UpdaterEntry", "SeedStackGuard()", "__stack_chk_fail")

_FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
_MEMBER = re.compile(r"^(?:In archive .*:)?(\S+\.obj):\s+file format")
# A call or jump to the handler itself (not to an offset inside it), or a relocation naming it.
_FAIL_CALL = re.compile(r"(?:\s(?:call|jmp)\w*\s.*<_*stack_chk_fail(?:_local)?>$"
                        r"|\s(?:DISP32|IMAGE_REL_\w+|R_\w+)\s+_*stack_chk_fail(?:_local)?$)")


def objdump_of(build_dir):
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_OBJDUMP:"):
                return line.split("=", 1)[1].strip()
    raise OSError("no CMAKE_OBJDUMP in %s/CMakeCache.txt" % build_dir)


def updater_inputs(build_dir):
    """libupdater_core.a and the Updater target's own objects, as the link takes them."""
    with open(os.path.join(build_dir, "CMakeFiles", "Updater.dir", "objects1")) as f:
        objects = [os.path.join(build_dir, o) for o in f.read().split() if o.endswith(".obj")]
    return [os.path.join(build_dir, "libupdater_core.a")] + objects


def protected_functions(disassembly):
    """{function: True when it calls the failure handler} from `objdump -drC` output."""
    functions, current = {}, None
    for line in disassembly.splitlines():
        match = _FUNCTION.match(line)
        if match:
            current = match.group(1)
            functions.setdefault(current, False)
        elif current and _FAIL_CALL.search(line):
            functions[current] = True
    return functions


def matching(functions, name):
    return [f for f in functions if f.lstrip("_").startswith(name.lstrip("_"))]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check_stack_guard.py BUILD_DIR\n")
        return 2
    build_dir = argv[1]
    try:
        objdump = objdump_of(build_dir)
        inputs = updater_inputs(build_dir)
        result = subprocess.run([objdump, "-drC"] + inputs, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
    except OSError as error:
        print("ERROR %s" % error)
        return 2
    if result.returncode != 0:
        print("ERROR %s: %s" % (objdump, result.stderr.strip()))
        return 2
    functions = protected_functions(result.stdout)
    protected = sorted(f for f, p in functions.items() if p)
    print("  %d of %d functions protected: %s"
          % (len(protected), len(functions), ", ".join(protected)))
    failures = []
    for name in REQUIRED_PROTECTED:
        found = matching(functions, name)
        ok = bool(found) and all(functions[f] for f in found)
        print("%s  %s protected"
              % ("ok   " if ok else "FAIL ", name if found else name + " (not found)"))
        failures += [] if ok else [name]
    for name in NEVER_PROTECTED:
        found = matching(functions, name)
        ok = bool(found) and not any(functions[f] for f in found)
        print("%s  %s not protected"
              % ("ok   " if ok else "FAIL ", name if found else name + " (not found)"))
        failures += [] if ok else [name]
    if failures:
        print("%s: %d check(s) failed" % (build_dir, len(failures)))
        return 1
    print("%s: the stack guard protects the updater's code and not its entry" % build_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
