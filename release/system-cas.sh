# Sourced by the signing scripts: the system's certificate authorities (Debian's
# ca-certificates bundle), trusted for a signature and its timestamp when no file is named.
# shellcheck disable=SC2034
system_cas=/etc/ssl/certs/ca-certificates.crt
