#!/usr/bin/env bash
# One style for the project's sources: clang-format (.clang-format) for the C++, pycodestyle
# and pyflakes for the Python.
#   style.sh check    names every file out of style, and the command that fixes it
#   style.sh format   formats the C++ in place (the Python checkers only report)
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-check}
python=/usr/bin/python3  # Debian's, which has the python3-* checkers

mapfile -t cxx < <(find app game util sha256 platform res tests -name '*.cpp' -o -name '*.h' | sort)
mapfile -t py < <(find . -path ./build -prune -o -name '*.py' -print | sort)

if [ "$mode" = format ]; then
  clang-format -i "${cxx[@]}"
  exit 0
fi

status=0
unformatted=()
for file in "${cxx[@]}"; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "not formatted (run: make format):"
  printf '  %s\n' "${unformatted[@]}"
  status=1
fi
if ! "$python" -m pycodestyle --max-line-length=100 "${py[@]}"; then
  echo "Python out of style (pycodestyle above; fix by hand)"
  status=1
fi
if ! "$python" -m pyflakes "${py[@]}"; then
  echo "Python with faults (pyflakes above; fix by hand)"
  status=1
fi
echo "style: ${#cxx[@]} C++ files, ${#py[@]} Python files"
exit $status
