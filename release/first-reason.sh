# Sourced by the signing scripts, which turn a tool's many lines into one that says why.
#
#   first_reason LOG PATTERN REASON [PATTERN REASON ...]
#
# Prints the REASON of the first PATTERN (grep's basic expressions) found in LOG, nothing when
# none is; the order is the order of precedence.
first_reason() {
  local log=$1
  shift
  while [ $# -ge 2 ]; do
    if grep -q -- "$1" "$log"; then
      echo "$2"
      return 0
    fi
    shift 2
  done
}
