#!/usr/bin/env bash
# Signs an exe with Authenticode (SHA-256) and verifies the signature.
#
#   scripts/sign-exe.sh IN.exe OUT.exe
#
# The certificate comes from the environment, as for make release:
#   SIGN_CERT and SIGN_KEY      PEM certificate (chain) and its private key, or
#   SIGN_PFX and SIGN_PASS      a PKCS#12 file and its password;
#   SIGN_TIMESTAMP_URL          optional RFC 3161 time-stamping server;
#   SIGN_CAFILE                 optional trusted certificates to verify against. Without it a
#                               self-signed certificate is verified against itself, any other
#                               against the system's certificate authorities.
# Exits 3 when no certificate is given, so a caller can tell that from a failure.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: scripts/sign-exe.sh IN.exe OUT.exe" >&2
  exit 2
fi
in=$1
out=$2
# Whatever goes wrong, no earlier file is left under the output's name to be shipped.
rm -f "$out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"

if [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ]; then
  credentials=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
  cert=$SIGN_CERT
elif [ -n "${SIGN_PFX:-}" ]; then
  # The password goes through a private file, never on a command line others can read.
  printf '%s' "${SIGN_PASS:-}" >"$work/pass"
  credentials=(-pkcs12 "$SIGN_PFX" -readpass "$work/pass")
  cert=$work/cert.pem
  openssl pkcs12 -in "$SIGN_PFX" -passin file:"$work/pass" -nokeys -clcerts -out "$cert"
else
  echo "no certificate: set SIGN_CERT and SIGN_KEY, or SIGN_PFX and SIGN_PASS" >&2
  exit 3
fi

timestamp=()
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  timestamp=(-ts "$SIGN_TIMESTAMP_URL")
fi

trusted=${SIGN_CAFILE:-}
if [ -z "$trusted" ]; then
  subject=$(openssl x509 -in "$cert" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
  issuer=$(openssl x509 -in "$cert" -noout -issuer -nameopt RFC2253 | sed 's/^issuer=//')
  if [ "$subject" = "$issuer" ]; then
    trusted=$cert
  else
    trusted=/etc/ssl/certs/ca-certificates.crt
  fi
fi

osslsigncode sign "${credentials[@]}" -h sha256 -n "TAVRIN Updater" "${timestamp[@]}" \
  -in "$in" -out "$out"
# A signature that does not verify must not leave a file that looks shippable.
if ! osslsigncode verify -in "$out" -CAfile "$trusted"; then
  rm -f "$out"
  echo "the signature of $out does not verify against $trusted" >&2
  exit 1
fi
echo "signed and verified: $out (trusted certificates: $trusted)"
