#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, the sanitizers) and runs each for
# the given number of seconds, starting from its checked-in seeds in tests/fuzz/corpus. What a
# run learns stays in build/fuzz/corpus; a finding is saved in build/fuzz/findings and fails.
# Inputs may be long from the start: the slow targets would otherwise take minutes to get there.
set -euo pipefail
seconds="${1:-60}"
cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
# Its targets build alone too (see target-deps in the Makefile).
if ! faults=$(python3 tests/build/check_target_deps.py build/fuzz); then
  echo "$faults"
  exit 1
fi
cmake --build --preset fuzz >/dev/null

status=0
for target in sjis_fuzz ends_with_fuzz settings_fuzz dir_fuzz list_files_fuzz; do
  learned="build/fuzz/corpus/$target"
  log="build/fuzz/$target.log"
  mkdir -p "$learned" build/fuzz/findings
  if build/fuzz/tests/fuzz/"$target" "$learned" "tests/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -max_len=4096 -len_control=0 \
      -artifact_prefix="build/fuzz/findings/$target-" >"$log" 2>&1; then
    executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "$target: $executions executions in ${seconds} s"
  else
    echo "$target: FINDING (input saved in build/fuzz/findings), log $log:"
    tail -n 40 "$log"
    status=1
  fi
done
exit "$status"
