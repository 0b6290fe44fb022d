#!/usr/bin/env bash
# Builds the release Updater.exe (i686) for one update package, from scratch: the build folder
# is removed first, so nothing of an earlier build can reach it. The release and the check of
# a downloaded release build it the same way.
#
#   release/build-exe.sh [--incremental] PACKAGE_DIR BUILD_DIR [STEP_PREFIX]
#
# --incremental keeps the folder and lets CMake remake what the package or the sources change
# (the tests' checks of several releases of one package share one build so). Each step's output
# goes to STEP_LOGS (scripts/step), under the prefix (default: release).
set -euo pipefail

incremental=0
if [ "${1:-}" = --incremental ]; then
  incremental=1
  shift
fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: release/build-exe.sh [--incremental] PACKAGE_DIR BUILD_DIR [STEP_PREFIX]" >&2
  exit 2
fi
package=$(realpath "$1")
build=$(realpath -m "$2")
prefix=${3:-release}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "$incremental" -eq 0 ]; then
  rm -rf "$build"
fi
scripts/step "$prefix-configure" cmake --preset win32 -B "$build" -DUPDATER_PACKAGE="$package"
scripts/step "$prefix-build" cmake --build "$build" --target Updater --parallel 2
