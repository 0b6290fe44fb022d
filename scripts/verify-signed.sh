#!/usr/bin/env bash
# Verifies the Authenticode signature of a signed exe against trusted certificates, and says
# in one line why when it does not verify.
#
#   scripts/verify-signed.sh SIGNED.exe TRUSTED.pem
#
# SIGN_TSA_CAFILE: trusted certificates for a timestamp (default: the system's). A timestamp,
# when there is one, must verify too; with SIGN_TIMESTAMP_URL set there must be one.
# osslsigncode's own output goes to osslsigncode-verify.log beside the step logs.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: scripts/verify-signed.sh SIGNED.exe TRUSTED.pem" >&2
  exit 2
fi
signed=$1
trusted=$2
# shellcheck source=first-reason.sh
. "$(dirname "$0")/first-reason.sh"
logs=${STEP_LOGS:-${TMPDIR:-/tmp}}
mkdir -p "$logs"
log=$logs/osslsigncode-verify.log

refuse() {
  echo "REFUSED: $signed: $*" >&2
  exit 1
}

[ -r "$trusted" ] || refuse "cannot read the trusted certificates $trusted"
tsa=(-TSA-CAfile "${SIGN_TSA_CAFILE:-/etc/ssl/certs/ca-certificates.crt}")
if ! osslsigncode verify -in "$signed" -CAfile "$trusted" "${tsa[@]}" >"$log" 2>&1; then
  reason=$(first_reason "$log" \
    'No signature found' "it carries no signature" \
    'MISMATCH' "the signature does not match the file's bytes" \
    'Timestamp Server Signature verification: failed' \
    "its timestamp does not verify against ${tsa[1]} (SIGN_TSA_CAFILE)" \
    'certificate has expired' \
    "the signer's certificate has expired, and no timestamp shows it was signed before" \
    'Signature verification: failed' \
    "the signer's certificate is not trusted by $trusted (SIGN_CAFILE)")
  refuse "${reason:-the signature does not verify against $trusted; osslsigncode: $log}"
fi
if grep -q 'Timestamp Server Signature verification: ok' "$log"; then
  when=$(sed -n 's/^[[:space:]]*Timestamp time: //p' "$log" | head -1)
  echo "signature verified against $trusted; timestamped $when"
elif [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  refuse "it carries no timestamp, though SIGN_TIMESTAMP_URL asks for one"
else
  echo "signature verified against $trusted; NOT TIMESTAMPED: it stops verifying when the" \
       "certificate expires"
fi
