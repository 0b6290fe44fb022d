#!/usr/bin/env bash
# Builds the release Updater.exe (i686) for one update package from scratch, checks it, signs
# it when a certificate is given (see sign-exe.sh), and writes what ships into the dist folder:
# Updater.exe, the package as its folder data, and SHA256SUMS of all four files.
#
#   scripts/release.sh PACKAGE_DIR [BUILD_DIR [DIST_DIR]]    defaults: build/release and dist
#
# PACKAGE_DIR holds inst.ini, pac/bn.tvp and pac/update1.tvp; the exe carries their sizes and
# SHA-256 and installs no other bytes. The build folder is removed first, so nothing of an
# earlier build can reach the release.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/release.sh PACKAGE_DIR [BUILD_DIR [DIST_DIR]]: PACKAGE_DIR must be the" \
       "folder that holds inst.ini, pac/bn.tvp and pac/update1.tvp${1:+ (no folder $1)}" >&2
  exit 2
fi
package=$(realpath "$1")
build=$(realpath -m "${2:-build/release}")
dist=$(realpath -m "${3:-dist}")
step=$root/scripts/step
python=/usr/bin/python3  # Debian's, which has pefile
export STEP_LOGS=${STEP_LOGS:-$root/build/logs}

rm -rf "$build"
"$step" release-configure cmake --preset win32 -B "$build" -DUPDATER_PACKAGE="$package"
"$step" release-build cmake --build "$build" --target Updater --parallel 2
"$step" --summary 'size [0-9]+ bytes' release-checks \
  "$python" tests/release/check_exe.py "$build/Updater.exe"
"$step" release-checks-pev "$python" tests/release/check_pev.py "$build/Updater.exe"

mkdir -p "$dist"
rm -rf "$dist/Updater.exe" "$dist/SHA256SUMS" "$dist/data"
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
mkdir -p "$dist/data/pac"
for name in inst.ini pac/bn.tvp pac/update1.tvp; do
  cp "$package/$name" "$dist/data/$name"
done
(cd "$dist" && sha256sum Updater.exe data/inst.ini data/pac/bn.tvp data/pac/update1.tvp >SHA256SUMS)
exe_sum=$(head -1 "$dist/SHA256SUMS" | cut -d' ' -f1)
echo "$dist/Updater.exe ($signed, $(stat -c %s "$dist/Updater.exe") bytes): $exe_sum"
echo "built for the package in $package; ships with $dist/data and $dist/SHA256SUMS"
