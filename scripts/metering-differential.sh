#!/usr/bin/env bash
# The metering's differential test on programs nobody here wrote: random C
# programs from csmith and the hand-made cases of tests/metering/differential/
# cases, each built at every level unmetered and metered under every
# combination of the pass's options, compared with the reference row (every
# block metered where it runs): fuel, signature, memory counters,
# output, every commit, and the ending at five budgets
# (tests/metering/differential/run_differential.py says what exactly).
#
# Usage: scripts/metering-differential.sh [--build DIR] [--programs N] [--seed S]
#                                         [--levels -O0,-O2] [--jobs J] [--no-cases]
#                                         [--work DIR] [--configurations FILE] [--keep]
#   --build     the native build whose plugin and differential_host are used
#               (default: build); both are built first
#   --programs  random programs, csmith seeds S to S + N - 1 (default 100, seed 1)
#   --no-cases  leaves the hand-made cases out
#   --work      where the builds go (default: DIR/differential); the folders of
#               programs that differed are kept there with the command lines in
#               the report
# The rows are every combination of flags the pass's table of options allows
# (metering_option_table combinations); --configurations FILE (JSON) gives
# others.
# Exit status 0 when nothing differed and nothing crashed, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
programs=100
seed=1
levels=-O0,-O2
jobs=$(nproc)
cases=1
work=""
extra=()

while [[ $# -gt 0 ]]; do
  case "$1" in
    --build | --programs | --seed | --levels | --jobs | --work | --configurations)
      [[ $# -ge 2 ]] || { echo "metering-differential.sh: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --build) build=$(cd "$2" 2>/dev/null && pwd) ||
                   { echo "metering-differential.sh: --build: no folder $2" >&2; exit 2; } ;;
        --programs) programs=$2 ;;
        --seed) seed=$2 ;;
        --levels) levels=$2 ;;
        --jobs) jobs=$2 ;;
        --work) work=$2 ;;
        --configurations) extra+=(--configurations "$2") ;;
      esac
      shift ;;
    --no-cases) cases=0 ;;
    --keep) extra+=(--keep) ;;
    *) echo "metering-differential.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done
for number in "$programs" "$seed" "$jobs"; do
  [[ $number =~ ^[0-9]+$ ]] ||
    { echo "metering-differential.sh: '$number' is not a count (--programs, --seed, --jobs)" >&2; exit 2; }
done
[[ -f $build/CMakeCache.txt ]] ||
  { echo "metering-differential.sh: $build is no configured build (scripts/test.sh --quick makes one)" >&2; exit 2; }
[[ -n $work ]] || work=$build/differential

cmake --build "$build" --target metering_pass differential_host >/dev/null
mkdir -p "$work"
# The rows: every combination of flags the pass's table of options allows,
# unless --configurations gives others.
if [[ " ${extra[*]} " != *" --configurations "* ]]; then
  cmake --build "$build" --target metering_option_table >/dev/null
  "$build/bin/metering_option_table" combinations >"$work/combinations.txt"
  extra+=(--combinations "$work/combinations.txt")
fi
case_files=()
if [[ $cases -eq 1 ]]; then
  case_files=(--cases "$root"/tests/metering/differential/cases/*.c "$root"/tests/metering/differential/cases/*.cpp)
fi
exec python3 "$root/tests/metering/differential/run_differential.py" \
  --plugin "$build/lib/metering_pass.so" --host "$build/bin/differential_host" \
  --runtime "$root/metering" --work "$work" --programs "$programs" --seed "$seed" \
  --levels="$levels" --jobs "$jobs" "${case_files[@]}" "${extra[@]}"
