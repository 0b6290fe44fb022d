#!/usr/bin/env bash
# Verifies the Authenticode signature of a signed exe against trusted certificates, and says
# in one line why when it does not verify.
#
#   release/verify-signed.sh SIGNED.exe TRUSTED.pem
#
# SIGN_TSA_CAFILE: trusted certificates for a timestamp (default: the system's). A timestamp,
# when there is one, must verify too; with SIGN_TIMESTAMP_URL set there must be one.
# osslsigncode's own output goes to osslsigncode-verify.log beside the step logs.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: release/verify-signed.sh SIGNED.exe TRUSTED.pem" >&2
  exit 2
fi
signed=$1
trusted=$2
# shellcheck source=first-reason.sh
. "$(dirname "$0")/first-reason.sh"
# shellcheck source=system-cas.sh
. "$(dirname "$0")/system-cas.sh"
logs=${STEP_LOGS:-${TMPDIR:-/tmp}}
mkdir -p "$logs"
log=$logs/osslsigncode-verify.log

refuse() {
  echo "REFUSED: $signed: $*" >&2
  exit 1
}

[ -r "$trusted" ] || refuse "cannot read the trusted certificates $trusted"
tsa_roots=${SIGN_TSA_CAFILE:-$system_cas}
untrusted_timestamp="its timestamp does not verify: the time-stamping authority is not trusted by\
 the roots in $tsa_roots (SIGN_TSA_CAFILE)"
if ! osslsigncode verify -in "$signed" -CAfile "$trusted" -TSA-CAfile "$tsa_roots" >"$log" 2>&1; then
  reason=$(first_reason "$log" \
    'No signature found' "it carries no signature" \
    'MISMATCH' "the signature does not match the file's bytes" \
    'Timestamp Server Signature verification: failed' "$untrusted_timestamp" \
    'certificate has expired' \
    "the signer's certificate has expired, and no timestamp shows it was signed before" \
    'Signature verification: failed' \
    "the signer's certificate is not trusted by $trusted (SIGN_CAFILE)")
  refuse "${reason:-the signature does not verify against $trusted; osslsigncode: $log}"
fi
# osslsigncode accepts a signature whose timestamp it cannot verify, and says so only in its
# output: such a timestamp proves nothing, and is no missing one either.
if grep -q 'Timestamp Server Signature verification: failed' "$log"; then
  refuse "$untrusted_timestamp"
elif grep -q 'Timestamp Server Signature verification: ok' "$log"; then
  when=$(sed -n 's/^[[:space:]]*Timestamp time: //p' "$log" | head -1)
  echo "signature verified against $trusted; timestamped $when"
elif [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then
  refuse "it carries no timestamp, though SIGN_TIMESTAMP_URL asks for one"
else
  echo "signature verified against $trusted; NOT TIMESTAMPED: it stops verifying when the" \
       "certificate expires"
fi
