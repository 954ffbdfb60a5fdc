#!/usr/bin/env bash
# Checks that the aarch64 build of the module and of the challenge library
# holds no fused multiply-add: every result must round as on x86-64.
# Usage: no_fused_multiply_add.sh <llvm-objdump> <binary>...
set -euo pipefail
objdump=$1
shift
status=0
for binary in "$@"; do
  found=$("$objdump" -d --no-show-raw-insn "$binary" |
          awk '/^[0-9a-f]+ <.*>:$/ { name = $2 } /\tf(n)?m(add|sub)\t/ { print name }' | sort -u)
  if [[ -n "$found" ]]; then
    echo "FAIL: fused multiply-add in $binary, in:" && echo "$found"
    status=1
  else
    echo "$binary: no fused multiply-add"
  fi
done
exit $status
