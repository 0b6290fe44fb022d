#!/usr/bin/env bash
# Builds every target of each given preset alone, each from its own fresh configure, with -j2:
# the slow, direct proof of what check_target_deps.py reads off the Makefiles. Not part of
# `make test` (it compiles the shared libraries once per target); run it after changing how
# the build is put together:   tests/build/build_each_alone.sh win32 win64 host
set -euo pipefail
cd "$(dirname "$0")/../.."
work=build/each-alone
failed=0
for preset in "$@"; do
  pristine=$work/$preset/configured
  rm -rf "$work/$preset"
  cmake --preset "$preset" -B "$pristine" >/dev/null
  targets=$(make -C "$pristine" help | sed -n 's/^\.\.\. //p' | awk '{print $1}' |
            grep -Ev '^(all|clean|depend|edit_cache|rebuild_cache|test|install.*|list_install_components)$' |
            grep -Ev '\.(o|i|s|obj|res)$')
  for target in $targets; do
    copy=$work/$preset/$target
    if cmake --preset "$preset" -B "$copy" >"$copy.log" 2>&1 &&
       make -C "$copy" -j2 "$target" >>"$copy.log" 2>&1; then
      echo "$preset: $target builds alone"
    else
      echo "$preset: $target FAILS alone (see $copy.log)"
      failed=1
    fi
    rm -rf "$copy"
  done
done
exit $failed
