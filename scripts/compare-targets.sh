#!/usr/bin/env bash
# Same results on both targets: generates a spread of challenges and solves
# them with the x86-64 build and with the aarch64 build (its satrun and
# module under qemu-aarch64), then compares byte for byte
#   - the generated instances (satrun generate, DIMACS), and
#   - every solve's outcome: result, number of saves, whether solved, the
#     saved solution and its length.
# Each solve also runs with the x86-64 unmetered module, which must agree too:
# the metering may not change what the solver does.
# Fuel, signature, memory figures and times are left out of the comparison:
# fuel and signature depend on the compiled code of each target by design.
#
# Usage: scripts/compare-targets.sh <x86-64 build dir> <aarch64 build dir>
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 <x86-64 build dir> <aarch64 build dir>" >&2; exit 2; }
native=$(cd "$1" && pwd)
cross=$(cd "$2" && pwd)
sysroot=${AARCH64_SYSROOT:-/usr/aarch64-linux-gnu}
for file in "$native/bin/satrun" "$native/lib/libnative_sat.so" "$native/lib/libnative_sat_unmetered.so" \
            "$cross/bin/satrun" "$cross/lib/libnative_sat.so"; do
  [[ -f "$file" ]] || { echo "compare-targets: missing $file" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# No run may end by fuel: where it ran out would differ between targets.
fuel=4611686018427387904

# One seed per index, spread over all 32 bytes.
seed_of() {
  printf '%016x%016x%016x%016x' "$1" $(($1 * 2654435761)) $(($1 * 40503 + 977)) $(($1 ^ 0x5deece66d))
}

# Cases: "kind seed_index variables ratio_milli". Solves keep to formulas the
# solver settles quickly (up to the satisfiability threshold), since the
# target runs under emulation; generation also covers large instances. Two
# solves of millions of literals: 4,050,000 and 4,500,000, either side of
# 2^22, where the packed walk's copy was once limited.
cases=("solve 1 450000 3000" "solve 1 500000 3000")
for index in 1 2 3 4 5; do
  for variables in 1 3 10 40 150 600; do
    for ratio in 0 1500 3000 4000; do
      cases+=("solve $index $variables $ratio")
    done
  done
  for variables in 1 7 1000 50000; do
    for ratio in 1 4267 9000; do
      cases+=("generate $index $variables $ratio")
    done
  done
done

# Runs one case on both targets; leaves <name>.x86-64 and <name>.aarch64,
# and for a solve <name>.unmetered.
run_case() {
  local kind=$1 index=$2 variables=$3 ratio=$4
  local name=$work/$kind-$index-$variables-$ratio seed
  seed=$(seed_of "$index")
  local arguments=("$kind" --seed "$seed" --variables "$variables" --ratio-milli "$ratio")
  if [[ $kind == solve ]]; then
    "$native/bin/satrun" "${arguments[@]}" --fuel $fuel --report json \
      --module "$native/lib/libnative_sat.so" | normalise >"$name.x86-64"
    "$native/bin/satrun" "${arguments[@]}" --fuel $fuel --report json \
      --module "$native/lib/libnative_sat_unmetered.so" | normalise >"$name.unmetered"
    qemu-aarch64 -L "$sysroot" "$cross/bin/satrun" "${arguments[@]}" --fuel $fuel --report json \
      --module "$cross/lib/libnative_sat.so" | normalise >"$name.aarch64"
  else
    "$native/bin/satrun" "${arguments[@]}" --format dimacs >"$name.x86-64"
    qemu-aarch64 -L "$sysroot" "$cross/bin/satrun" "${arguments[@]}" --format dimacs >"$name.aarch64"
  fi
}

# Drops the fields that may differ by target from a JSON report line (the
# module's own output is its exhaustion line, which carries the signature;
# each module file has its digest, each run's process its keys).
normalise() {
  sed -E 's/"(fuel_remaining|fuel_used|fuel_committed|runtime_signature|curr_memory_usage|total_memory_usage|max_memory_usage|peak_resident_bytes|module_output|processor_seconds|seconds|module|module_digest|process_keys)":("[^"]*"|[^,}]*),?//g'
}

export -f run_case normalise seed_of
export native cross sysroot work fuel
printf '%s\n' "${cases[@]}" |
  xargs -P "$(nproc)" -L 1 bash -c 'run_case "$@" || { echo "case failed: $*" >&2; exit 255; }' case

differences=0
solved=0
for entry in "${cases[@]}"; do
  read -r kind index variables ratio <<<"$entry"
  name=$work/$kind-$index-$variables-$ratio
  [[ -s "$name.x86-64" ]] || { echo "no output for $entry" >&2; differences=$((differences + 1)); continue; }
  for other in aarch64 unmetered; do
    [[ -f "$name.$other" ]] || continue
    if ! cmp -s "$name.x86-64" "$name.$other"; then
      echo "DIFFERENT ($other): $entry" >&2
      diff <(head -c 2000 "$name.x86-64") <(head -c 2000 "$name.$other") >&2 || true
      differences=$((differences + 1))
    fi
  done
  if [[ $kind == solve ]] && grep -q '"solved":true' "$name.x86-64"; then solved=$((solved + 1)); fi
done
echo "${#cases[@]} cases compared ($solved solves found a solution), $differences different"
[[ $differences -eq 0 ]]
