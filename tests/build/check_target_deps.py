#!/usr/bin/env python3
"""Proves from the generated Makefiles that every target of a configured build tree builds
alone, in any order and with any -j.

`make T` runs the targets T depends on (CMakeFiles/Makefile2) and then T's own build.make.
A file that T's build.make needs and that some other target's build.make makes is there in
time only when that other target is one T depends on; otherwise T builds only when the other
target happens to run first. And a file made by the rules of two targets can be written by
both at once. Both faults are read off the Makefiles directly, for every target and every
generated file, so the check does not depend on timing or on what an earlier build left.

Usage: check_target_deps.py BUILD_DIR...   (Unix Makefiles generator, after configuring)
"""
import os
import re
import sys
from pathlib import Path

RULE = re.compile(r"^([^\s#:=][^:=]*?)\s*:(?!=)\s*(.*)$")


def target_dir(build_make):
    """`<dir>/CMakeFiles/<name>.dir` relative to the build tree, as Makefile2 names it."""
    return build_make.parent


def read_rules(build_make, build_dir):
    """The files a target's build.make makes, and each file it needs with the rule needing it."""
    made, needed = set(), []
    phony = set()
    for line in build_make.read_text(errors="replace").splitlines():
        if line.startswith(".PHONY"):
            phony.update(line.split(":", 1)[1].split())
            continue
        match = RULE.match(line)
        if not match or line.startswith("\t"):
            continue
        output, inputs = match.group(1), match.group(2).split()
        if output.startswith((".", "$")) or "%" in output:
            continue  # make's own special targets and pattern rules, not files
        made.add(resolve(output, build_dir))
        needed.extend((resolve(name, build_dir), output) for name in inputs)
    made -= {resolve(name, build_dir) for name in phony}
    return made, needed


def resolve(name, build_dir):
    return os.path.normpath(os.path.join(build_dir, name.replace("\\ ", " ")))


def read_target_graph(build_dir):
    """Each target directory with the target directories it depends on directly."""
    graph = {}
    edge = re.compile(r"^(\S+)\.dir/all:\s*(\S*?)(?:\.dir/all)?$")
    for line in (build_dir / "CMakeFiles" / "Makefile2").read_text().splitlines():
        match = edge.match(line)
        if match:
            deps = graph.setdefault(match.group(1) + ".dir", set())
            if match.group(2):
                deps.add(match.group(2) + ".dir")
    return graph


def closure(graph, start):
    seen, todo = set(), [start]
    while todo:
        for dep in graph.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def check(build_dir):
    build_dir = Path(build_dir).resolve()
    graph = read_target_graph(build_dir)
    targets = {}
    for build_make in build_dir.rglob("CMakeFiles/*.dir/build.make"):
        name = str(target_dir(build_make).relative_to(build_dir))
        targets[name] = read_rules(build_make, build_dir)
    if not targets or not graph:
        return [f"{build_dir}: no targets found; configure it with the Unix Makefiles generator"]

    makers = {}
    for name, (made, _) in targets.items():
        for path in made:
            makers.setdefault(path, set()).add(name)

    faults = []
    for path, names in sorted(makers.items()):
        if len(names) > 1:
            faults.append(f"{rel(path, build_dir)} is made by {len(names)} targets, which may "
                          f"run its rule at once: {', '.join(sorted(names))}")
    for name, (made, needed) in sorted(targets.items()):
        reachable = closure(graph, name) | {name}
        for path in sorted({path for path, _ in needed}):
            for maker in sorted(makers.get(path, set()) - reachable):
                faults.append(f"{name} needs {rel(path, build_dir)}, made by {maker}, "
                              "which it does not depend on")
    return faults


def rel(path, build_dir):
    return os.path.relpath(path, build_dir) if path.startswith(str(build_dir)) else path


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    failed = False
    for build_dir in sys.argv[1:]:
        faults = sorted(set(check(build_dir)))
        for fault in faults:
            print(f"{build_dir}: {fault}")
        failed = failed or bool(faults)
        if not faults:
            print(f"{build_dir}: every target's generated inputs come from "
                  f"targets it depends on")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
