#!/usr/bin/env bash
# Builds the release Updater.exe (i686) from scratch, checks it, signs it when a certificate
# is given (see sign-exe.sh), and writes it with its SHA-256 checksum into the dist folder.
#
#   scripts/release.sh [BUILD_DIR [DIST_DIR]]      defaults: build/release and dist
#
# The build folder is removed first, so nothing of an earlier build can reach the release.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=$(realpath -m "${1:-build/release}")
dist=$(realpath -m "${2:-dist}")
step=$root/scripts/step
python=/usr/bin/python3  # Debian's, which has pefile
export STEP_LOGS=${STEP_LOGS:-$root/build/logs}

rm -rf "$build"
"$step" release-configure cmake --preset win32 -B "$build"
"$step" release-build cmake --build "$build" --target Updater --parallel 2
"$step" --summary 'size [0-9]+ bytes' release-checks \
  "$python" tests/release/check_exe.py "$build/Updater.exe"
"$step" release-checks-pev "$python" tests/release/check_pev.py "$build/Updater.exe"

mkdir -p "$dist"
rm -f "$dist/Updater.exe" "$dist/SHA256SUMS"
if [ -n "${SIGN_CERT:-}${SIGN_KEY:-}${SIGN_PFX:-}" ]; then
  "$step" release-sign scripts/sign-exe.sh "$build/Updater.exe" "$dist/Updater.exe"
  # The signature is appended to the file; what it describes must still be the same exe.
  "$step" release-checks-signed "$python" tests/release/check_exe.py "$dist/Updater.exe"
  signed="signed"
else
  cp "$build/Updater.exe" "$dist/Updater.exe"
  echo "NOT SIGNED: no certificate given (SIGN_CERT and SIGN_KEY, or SIGN_PFX and SIGN_PASS)"
  signed="unsigned"
fi
(cd "$dist" && sha256sum Updater.exe >SHA256SUMS)
echo "$dist/Updater.exe ($signed, $(stat -c %s "$dist/Updater.exe") bytes): $(cut -d' ' -f1 "$dist/SHA256SUMS")"
