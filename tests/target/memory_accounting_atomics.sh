#!/usr/bin/env bash
# Checks, in the disassembly of the aarch64 metered module, how the memory
# accounting reaches the counters:
#   - every call of the process allocator is preceded, since the previous
#     allocator call of its function, by out-of-line relaxed atomic adds
#     (__aarch64_ldadd8_relax: two for an allocation or reallocation, one for
#     a release) and, for allocations and reallocations, by the peak update:
#     a call of __aarch64_cas8_relax that a conditional branch after it jumps
#     back over (a compare-and-store loop);
#   - the commit's fuel subtraction and signature fold are the out-of-line
#     relaxed add and exclusive-or (__check_fuel, __commit_tls);
#   - module code holds no inline atomic instruction of its own, and the
#     out-of-line atomic add is not metered (no thread-pointer access and no
#     call in it).
# Usage: memory_accounting_atomics.sh <llvm-objdump> <module.so>
set -euo pipefail
objdump=$1
module=$2

"$objdump" -d --no-show-raw-insn "$module" | awk '
function fail(message) { print "FAIL: " message; failures++ }
function hex(text,   value, i) {
  sub(/^0x/, "", text)
  value = 0
  for (i = 1; i <= length(text); i++) value = value * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
  return value
}

/^[0-9a-f]+ <.*>:$/ {
  function_name = $2; gsub(/[<>:]/, "", function_name)
  in_atomic_routine = function_name ~ /^__aarch64_/
  adds = 0; cas_address = -1; cas_loop = 0
  next
}
!/^ +[0-9a-f]+:/ { next }
{
  address = hex(substr($1, 1, length($1) - 1)); mnemonic = $2
  target = ""
  if (match($0, /<[^>]+>$/)) target = substr($0, RSTART + 1, RLENGTH - 2)
  if (in_atomic_routine) {
    if (function_name == "__aarch64_ldadd8_relax" && ($0 ~ /TPIDR_EL0/ || mnemonic == "bl"))
      fail("__aarch64_ldadd8_relax is metered or calls out")
    next
  }
  if (mnemonic ~ /^(ldadd|ldeor|ldclr|ldset|ldsmax|ldumax|swp|cas|ldxr|ldaxr|stxr|stlxr)/)
    fail(function_name ": inline atomic instruction " mnemonic " at " $1)
  if (mnemonic == "bl" && target ~ /^__aarch64_/) called[function_name "->" target] = 1
  if (mnemonic == "bl" && target == "__aarch64_ldadd8_relax") { adds++; ldadd_calls++ }
  if (mnemonic == "bl" && target ~ /^__aarch64_cas8_relax/) cas_address = address
  if (mnemonic ~ /^(b\.|cbnz|cbz|tbnz|tbz)/ && cas_address >= 0) {
    branch_target = -1
    for (i = 3; i <= NF; i++) if ($i ~ /^0x[0-9a-f]+$/) branch_target = hex($i)
    if (branch_target >= 0 && branch_target <= cas_address) cas_loop = 1
  }
  if ((mnemonic == "bl" || mnemonic == "b") && target ~ /^host_(allocate|allocate_zeroed|reallocate|release)@plt$/) {
    site = target " in " function_name " at " $1
    sites++
    if (target == "host_release@plt") {
      if (adds < 1) fail(site ": release without an atomic add before it")
    } else {
      if (adds < 2) fail(site ": fewer than two atomic adds before the allocator call")
      if (!cas_loop) fail(site ": no compare-and-store loop for the peak before the allocator call")
    }
    adds = 0; cas_address = -1; cas_loop = 0
  }
}
END {
  if (sites == 0) fail("no allocator call found")
  if (ldadd_calls == 0) fail("no call of __aarch64_ldadd8_relax")
  if (!(("__check_fuel->__aarch64_ldadd8_relax") in called))
    fail("__check_fuel does not subtract through __aarch64_ldadd8_relax")
  if (!(("__commit_tls->__aarch64_ldeor8_relax") in called))
    fail("__commit_tls does not fold the signature through __aarch64_ldeor8_relax")
  printf "%d allocator call sites, %d out-of-line atomic adds, %d problems\n", sites, ldadd_calls, failures
  exit failures > 0
}'
