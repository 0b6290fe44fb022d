#!/usr/bin/env bash
# Signs an exe with Authenticode (SHA-256) and verifies the signature.
#
#   release/sign-exe.sh IN.exe OUT.exe
#   release/sign-exe.sh --check      checks what can be checked before building: that the
#                                    variables fit together, the files they name are there,
#                                    and the key signs with that PIN or password
#
# The certificate comes from the environment, as for make release:
#   SIGN_CERT and SIGN_KEY      PEM certificate (chain) and its private key, or
#   SIGN_PFX and SIGN_PASS      a PKCS#12 file and its password (or SIGN_PASS_FILE), or
#   SIGN_PKCS11_MODULE          a key on a token: the token's PKCS#11 module (a .so), with
#     SIGN_KEY                  the key's RFC 7512 URI (pkcs11:token=...;object=...),
#     SIGN_CERT                 the certificate (chain) as a PEM file, or its pkcs11: URI,
#     SIGN_PIN or SIGN_PIN_FILE the PIN, or a file that holds it;
#   SIGN_TIMESTAMP_URL          optional RFC 3161 time-stamping server; when given, the signature
#                               must carry a timestamp that verifies, or nothing is written;
#   SIGN_CAFILE                 optional trusted certificates to verify against. Without it a
#                               self-signed certificate is verified against itself, any other
#                               against the system's certificate authorities;
#   SIGN_TSA_CAFILE             optional trusted certificates for the timestamp (default: the
#                               system's).
# Passwords and PINs reach osslsigncode through a private file (-readpass), never on a command
# line, where any user of the machine could read them in /proc.
#
# A failure prints one line that says why; osslsigncode's own output is kept beside the step
# logs (osslsigncode.log). Exits 3 when no certificate is given, so a caller can tell that from
# a failure.
set -euo pipefail

check_only=0
if [ $# -eq 1 ] && [ "$1" = "--check" ]; then
  check_only=1
  set -- "" ""
elif [ $# -ne 2 ]; then
  echo "usage: release/sign-exe.sh IN.exe OUT.exe | --check" >&2
  exit 2
fi
in=$1
out=$2
# Whatever goes wrong, no earlier file is left under the output's name to be shipped.
rm -f "$out"

# shellcheck source=first-reason.sh
. "$(dirname "$0")/first-reason.sh"
# shellcheck source=system-cas.sh
. "$(dirname "$0")/system-cas.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
log=${STEP_LOGS:-$work}/osslsigncode.log
mkdir -p "$(dirname "$log")"

fail() {
  rm -f "$out"
  echo "NOT SIGNED: $*" >&2
  exit 1
}

# Each variable named must name a readable file (a pkcs11: URI is checked when it is used).
readable() {
  local name
  for name in "$@"; do
    if [ -n "${!name:-}" ] && [[ "${!name}" != pkcs11:* ]] && [ ! -r "${!name}" ]; then
      fail "$name: cannot read ${!name}"
    fi
  done
}

# secret: the file named by the variable $2, or the value of the variable $1 written to a private
# file, for -readpass.
secret_file() {
  if [ -n "${!2:-}" ]; then
    [ -r "${!2}" ] || fail "$2: cannot read ${!2}"
    secret=${!2}
  else
    secret=$work/$1
    printf '%s' "${!1:-}" >"$secret"
  fi
}

if [ -n "${SIGN_PKCS11_MODULE:-}" ] || [[ "${SIGN_KEY:-}" == pkcs11:* ]]; then
  module=${SIGN_PKCS11_MODULE:-}
  [ -n "$module" ] || fail "SIGN_KEY is a pkcs11: URI; SIGN_PKCS11_MODULE must name the token's module"
  [ -f "$module" ] || fail "no PKCS#11 module at $module (SIGN_PKCS11_MODULE)"
  [[ "${SIGN_KEY:-}" == pkcs11:* ]] || fail "with SIGN_PKCS11_MODULE, SIGN_KEY must be the key's pkcs11: URI"
  [ -n "${SIGN_CERT:-}" ] || fail "SIGN_CERT must be the certificate: a PEM file or its pkcs11: URI"
  # A PIN inside a URI would sit on osslsigncode's command line.
  if [[ "$SIGN_KEY;$SIGN_CERT" == *pin-value=* ]]; then
    fail "a pkcs11: URI carries pin-value; give the PIN in SIGN_PIN or SIGN_PIN_FILE instead"
  fi
  [ -n "${SIGN_PIN:-}${SIGN_PIN_FILE:-}" ] || fail "no PIN for the token: set SIGN_PIN or SIGN_PIN_FILE"
  if [[ "$SIGN_CERT" == pkcs11:* ]]; then
    cert_option=(-pkcs11cert "$SIGN_CERT")
  else
    cert_option=(-certs "$SIGN_CERT")
  fi
  secret_file SIGN_PIN SIGN_PIN_FILE
  credentials=(-pkcs11module "$module" "${cert_option[@]}" -key "$SIGN_KEY" -readpass "$secret")
elif [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ]; then
  credentials=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
elif [ -n "${SIGN_PFX:-}" ]; then
  secret_file SIGN_PASS SIGN_PASS_FILE
  credentials=(-pkcs12 "$SIGN_PFX" -readpass "$secret")
else
  echo "no certificate: set SIGN_CERT and SIGN_KEY, SIGN_PFX and SIGN_PASS," \
       "or SIGN_PKCS11_MODULE, SIGN_KEY, SIGN_CERT and SIGN_PIN" >&2
  exit 3
fi

readable SIGN_CERT SIGN_KEY SIGN_PFX SIGN_CAFILE SIGN_TSA_CAFILE

# sign IN OUT [OPTION...]: signs with the credentials, or fails with the first reason found.
sign() {
  if ! osslsigncode sign "${credentials[@]}" -h sha256 -n "TAVRIN Updater" "${@:3}" \
         -in "$1" -out "$2" >"$log" 2>&1; then
    # osslsigncode's words for each cause, from its own messages and libp11's.
    reason=$(first_reason "$log" \
      'PIN incorrect\|PIN_LEN_RANGE\|PIN locked' \
      "the token refused the PIN (SIGN_PIN or SIGN_PIN_FILE)" \
      'Unable to load PKCS#11 module\|Unable to load module' \
      "the PKCS#11 module ${module:-} could not be loaded (SIGN_PKCS11_MODULE)" \
      'private key was not found\|No matching initialized token' \
      "no private key at ${SIGN_KEY:-} on the token (SIGN_KEY)" \
      'certificate was not found at' "no certificate at ${SIGN_CERT:-} on the token (SIGN_CERT)" \
      'key values mismatch' "the key (SIGN_KEY) is not the certificate's (SIGN_CERT)" \
      'timestamping failed\|Unable to set unauthenticated attributes' \
      "no timestamp from ${SIGN_TIMESTAMP_URL:-} (SIGN_TIMESTAMP_URL); osslsigncode: $log" \
      'Failed to read key or certificates' \
      "the key or certificate could not be read; osslsigncode: $log")
    fail "${reason:-osslsigncode could not sign $1; its output: $log}"
  fi
}

if [ "$check_only" -eq 1 ]; then
  # The credentials sign a one-line script: the module loads, the token takes the PIN, the key
  # is there and is the certificate's, all in a second rather than after the build.
  echo 'Write-Output "TAVRIN Updater signing check"' >"$work/probe.ps1"
  sign "$work/probe.ps1" "$work/probe-signed.ps1"
  exit 0
fi

timestamp=()
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  timestamp=(-ts "$SIGN_TIMESTAMP_URL")
fi
sign "$in" "$out" "${timestamp[@]}"

# Without SIGN_CAFILE, a signer that vouches for itself (one self-signed certificate in the
# signature) is checked against itself; that proves the bytes, not who signed them.
trusted=${SIGN_CAFILE:-}
if [ -z "$trusted" ]; then
  trusted=$system_cas
  osslsigncode extract-signature -pem -in "$out" -out "$work/signature.pem" >/dev/null 2>&1 &&
    openssl pkcs7 -in "$work/signature.pem" -print_certs -out "$work/chain.pem" 2>/dev/null ||
    fail "cannot read the certificates back from $out"
  if [ "$(grep -c 'BEGIN CERTIFICATE' "$work/chain.pem")" -eq 1 ]; then
    subject=$(openssl x509 -in "$work/chain.pem" -noout -subject -nameopt RFC2253)
    issuer=$(openssl x509 -in "$work/chain.pem" -noout -issuer -nameopt RFC2253)
    if [ "${subject#subject=}" = "${issuer#issuer=}" ]; then
      trusted=$work/chain.pem
    fi
  fi
fi
# A signature that does not verify must not leave a file that looks shippable.
if ! verified=$("$(dirname "$0")/verify-signed.sh" "$out" "$trusted"); then
  rm -f "$out"
  exit 1
fi
echo "signed $out; $verified"
