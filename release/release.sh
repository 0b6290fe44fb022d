#!/usr/bin/env bash
# Builds the release Updater.exe (i686) for one update package from scratch, checks it, signs
# it when a certificate is given (see sign-exe.sh), and writes what ships into the dist folder:
# Updater.exe, the package as its folder data, BUILDINFO (the source commit, the toolchain's
# versions and the digests: buildinfo.py), the three together as one zip, a signed exe's
# signature on its own as Updater.exe.p7s, and SHA256SUMS of all of them.
#
#   release/release.sh PACKAGE_DIR [BUILD_DIR [DIST_DIR]]    defaults: build/release and dist
#
# PACKAGE_DIR holds inst.ini, pac/bn.tvp and pac/update1.tvp; the exe carries their sizes and
# SHA-256 and installs no other bytes. The build folder is removed first, so nothing of an
# earlier build can reach the release.
#
# An exe signed elsewhere instead of here (in the environment, like the SIGN_ variables):
#   SIGNED=FILE        the exe signed on another machine (signtool on Windows, say): shipped
#                      only when it is this build plus an Authenticode signature and nothing
#                      else (signed_matches_build.py), and the signature verifies against
#                      SIGN_CAFILE (default: the system's certificate authorities);
#   SIGN_REQUEST=FILE  writes the data a signing service signs (osslsigncode extract-data);
#                      what ships then is unsigned and says so;
#   SIGNATURE=FILE     attaches the signature the service returned for it (DER PKCS#7), then
#                      checks the result like SIGNED.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
usage() {
  echo "usage: release/release.sh PACKAGE_DIR [BUILD_DIR [DIST_DIR]]: $*" >&2
  exit 2
}
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  usage "PACKAGE_DIR must be the folder that holds inst.ini, pac/bn.tvp and pac/update1.tvp" \
        "${1:+(no folder $1)}"
fi
package=$(realpath "$1")
build=$(realpath -m "${2:-build/release}")
dist=$(realpath -m "${3:-dist}")
# The files named in the environment, taken relative to where the release was started.
signed_in=${SIGNED:+$(realpath -m "$SIGNED")}
signature_in=${SIGNATURE:+$(realpath -m "$SIGNATURE")}
request_out=${SIGN_REQUEST:+$(realpath -m "$SIGN_REQUEST")}
cd "$root"
step=$root/scripts/step
# shellcheck source=system-cas.sh
. "$root/release/system-cas.sh"
python=/usr/bin/python3  # Debian's, which has pefile
export STEP_LOGS=${STEP_LOGS:-$root/build/logs}

detached=
signing_here=${SIGN_CERT:-}${SIGN_KEY:-}${SIGN_PFX:-}${SIGN_PKCS11_MODULE:-}
if [ -n "$signed_in$signature_in" ] && [ -n "$signing_here$request_out" ]; then
  usage "SIGNED or SIGNATURE ship a signature made elsewhere; SIGN_CERT, SIGN_KEY, SIGN_PFX," \
        "SIGN_PKCS11_MODULE and SIGN_REQUEST sign here, or prepare that: give one or the other"
fi
if [ -n "$signed_in" ] && [ -n "$signature_in" ]; then
  usage "give SIGNED (a signed exe) or SIGNATURE (a signature to attach), not both"
fi
for given in "$signed_in" "$signature_in"; do
  if [ -n "$given" ] && [ ! -f "$given" ]; then
    echo "REFUSED: no file $given" >&2
    exit 1
  fi
done
# What came from elsewhere may well be dist/Updater.exe, which is removed below, or lie in the
# build folder: such a file is copied aside first.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for given in signed_in signature_in; do
  case "${!given}" in
    "$dist"/* | "$build"/*)
      cp "${!given}" "$work/$(basename "${!given}")"
      printf -v "$given" '%s' "$work/$(basename "${!given}")"
      ;;
  esac
done

# Nothing of an earlier release stays in dist while this one is made, so a release that
# fails anywhere leaves no exe or archive to be shipped by mistake.
mkdir -p "$dist"
rm -rf "$dist/Updater.exe" "$dist/Updater.exe.p7s" "$dist/BUILDINFO" "$dist/SHA256SUMS" \
  "$dist/data" "$dist"/velmira-*-update-*.zip


# What can be found wrong with the signing before a build is found now.
if [ -n "$signing_here" ]; then
  release/sign-exe.sh --check
fi

release/build-exe.sh "$package" "$build"
"$step" --summary 'size [0-9]+ bytes' release-checks \
  "$python" tests/release/check_exe.py "$build/Updater.exe"
"$step" release-checks-pev "$python" tests/release/check_pev.py "$build/Updater.exe"

ship_signed_elsewhere() {
  "$step" --summary 'nothing else' release-signed-check \
    release/check-signed-elsewhere.sh "$build/Updater.exe" "$1"
  cp "$1" "$dist/Updater.exe"
}

if [ -n "$signed_in" ]; then
  ship_signed_elsewhere "$signed_in"
  signed="signed elsewhere, checked against this build"
elif [ -n "$signature_in" ]; then
  attached=$build/Updater-attached.exe
  # attach-signature checks the result too, and still writes it when that check fails; the
  # two checks that follow decide, and say why.
  osslsigncode attach-signature -sigin "$signature_in" -h sha256 \
    -CAfile "${SIGN_CAFILE:-$system_cas}" \
    -in "$build/Updater.exe" -out "$attached" >"$STEP_LOGS/release-attach.log" 2>&1 || true
  if [ ! -f "$attached" ]; then
    echo "REFUSED: $signature_in could not be attached to this build" \
         "(osslsigncode: $STEP_LOGS/release-attach.log)" >&2
    exit 1
  fi
  ship_signed_elsewhere "$attached"
  signed="signed by a service, checked against this build"
elif [ -n "$signing_here" ]; then
  "$step" --summary 'verified' release-sign \
    release/sign-exe.sh "$build/Updater.exe" "$dist/Updater.exe"
  signed="signed"
else
  cp "$build/Updater.exe" "$dist/Updater.exe"
  if [ -n "$request_out" ]; then
    rm -f "$request_out"
    "$step" release-sign-request \
      osslsigncode extract-data -h sha256 -in "$build/Updater.exe" -out "$request_out"
    echo "NOT SIGNED: the data to sign is in $request_out; with the signature returned for it:" \
         "make release PACKAGE=$1 SIGNATURE=FILE"
  else
    echo "NOT SIGNED: no certificate given (SIGN_CERT and SIGN_KEY, SIGN_PFX and SIGN_PASS," \
         "a token's SIGN_PKCS11_MODULE, or SIGNED or SIGNATURE from elsewhere)"
  fi
  signed="unsigned"
fi
if [ "$signed" != "unsigned" ]; then
  # The signature is appended to the file; what it describes must still be the same exe.
  "$step" release-checks-signed "$python" tests/release/check_exe.py "$dist/Updater.exe"
  # The signature ships on its own too: whoever rebuilds the exe from these sources attaches
  # it and has the signed file, byte for byte.
  "$step" release-detached-signature "$python" release/detached_signature.py \
    "$dist/Updater.exe" "$build/Updater.exe" "$dist/Updater.exe.p7s"
  detached=Updater.exe.p7s
fi

mkdir -p "$dist/data/pac"
for name in inst.ini pac/bn.tvp pac/update1.tvp; do
  cp "$package/$name" "$dist/data/$name"
done
# What a rebuild elsewhere needs to give the same bytes, and what it should give.
"$python" release/buildinfo.py "$root" "$dist/data" "$build/Updater.exe" >"$dist/BUILDINFO"
# The archive's name: the game and the version the update brings, as the player's boxes name
# it (kTargetVersion), then the first digits of the package's digest, so that archives for two
# packages never share a name and the same package always gets the same one; an unsigned
# release says so in its name too. The updater's own version (res/version.h) means nothing to
# a player looking for the game's update.
target_version=$(sed -n 's/^const char kTargetVersion\[\] = "\([0-9.]*\)";$/\1/p' app/messages.cpp)
if [ -z "$target_version" ]; then
  echo "release: no kTargetVersion in app/messages.cpp to name the archive" >&2
  exit 1
fi
package_digest=$(cd "$dist/data" && sha256sum inst.ini pac/bn.tvp pac/update1.tvp | sha256sum)
zip=velmira-$target_version-update-${package_digest:0:8}
if [ "$signed" = "unsigned" ]; then
  zip=$zip-unsigned
fi
zip=$zip.zip
"$step" release-zip "$python" release/make_zip.py "$dist" "$zip"
(cd "$dist" &&
  sha256sum Updater.exe $detached BUILDINFO data/inst.ini data/pac/bn.tvp data/pac/update1.tvp \
    "$zip" >SHA256SUMS)
exe_sum=$(head -1 "$dist/SHA256SUMS" | cut -d' ' -f1)
echo "$dist/Updater.exe ($signed, $(stat -c %s "$dist/Updater.exe") bytes): $exe_sum"
echo "built for the package in $package; ships with $dist/data, $dist/BUILDINFO," \
     "${detached:+$dist/$detached, }$dist/$zip and $dist/SHA256SUMS"
