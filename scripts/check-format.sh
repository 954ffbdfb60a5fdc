#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format
# says, with clang-format-14 (or $CLANG_FORMAT, or the clang-format on PATH).
# Lists the files that differ and exits 1 if there are any; with --fix,
# formats them in place instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fix=no
case "${1:-}" in
  --fix) fix=yes ;;
  "") ;;
  *) echo "usage: scripts/check-format.sh [--fix]" >&2; exit 2 ;;
esac
tool=${CLANG_FORMAT:-}
if [[ -z "$tool" ]]; then
  tool=$(command -v clang-format-14 || command -v clang-format || true)
fi
if [[ -z "$tool" ]]; then
  echo "check-format: no clang-format-14 or clang-format on PATH" >&2
  exit 2
fi
cd "$root"
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [[ $fix == yes ]]; then
  "$tool" --style=file -i "${files[@]}"
  exit 0
fi
differing=0
for file in "${files[@]}"; do
  if ! "$tool" --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    differing=$((differing + 1))
  fi
done
if ((differing > 0)); then
  echo "check-format: $differing of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix formats them)" >&2
  exit 1
fi
echo "check-format: all ${#files[@]} files match .clang-format"
