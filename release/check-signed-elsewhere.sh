#!/usr/bin/env bash
# Checks an exe signed elsewhere against the exe built here, before it may ship:
#
#   release/check-signed-elsewhere.sh BUILD.exe SIGNED.exe
#
# First that SIGNED is BUILD plus an Authenticode signature and nothing else
# (signed_matches_build.py), only then that the signature verifies against SIGN_CAFILE
# (verify-signed.sh). Without SIGN_CAFILE the system's certificate authorities decide: a
# signer is never trusted for vouching for itself here. Prints one line: what it found, or
# why it refuses.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: release/check-signed-elsewhere.sh BUILD.exe SIGNED.exe" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=system-cas.sh
. "$here/system-cas.sh"
matches=$(/usr/bin/python3 "$here/signed_matches_build.py" "$1" "$2") || {
  echo "$matches"
  exit 1
}
verified=$("$here/verify-signed.sh" "$2" "${SIGN_CAFILE:-$system_cas}")
echo "$matches; $verified"
