#!/usr/bin/env bash
# Side by side against an earlier commit: builds <commit> in a scratch
# worktree, then runs one `satrun bench` with the earlier build's unmetered
# module and this build's, paired by seed. Equal decisions mean equal flips,
# so the paired time ratios (this build / earlier) are flip-rate ratios.
# The two runs of a seed go side by side on one processor, so that they
# share the machine's load, and two seeds at once; read the pairs table's
# cpu columns, the ratio of their processor times.
# Not part of CI: it takes as long as the solves it runs.
#
# Usage: scripts/bench-against.sh <commit> [variables] [seeds] [ratio-milli]
#   variables  comma-separated counts (default 1000,10000)
#   seeds      A..B (default 1..20)
#   ratio      thousandths (default 4200)
# Environment: BUILD_DIR (this build, default build/), JOBS (build jobs,
# default CMAKE_BUILD_PARALLEL_LEVEL or 6),
# OUTPUT (the runs' JSON lines, default bench-against-<commit>.jsonl here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[[ $# -ge 1 ]] || { echo "usage: $0 <commit> [variables] [seeds] [ratio-milli]" >&2; exit 2; }
commit=$(git -C "$root" rev-parse --verify "$1^{commit}") ||
  { echo "bench-against: no commit '$1'" >&2; exit 2; }
variables=${2:-1000,10000}
seeds=${3:-1..20}
ratio=${4:-4200}
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-6}}
for file in "$build/bin/satrun" "$build/lib/libnative_sat_unmetered.so"; do
  [[ -f "$file" ]] || { echo "bench-against: missing $file (build this tree first)" >&2; exit 2; }
done

earlier=$(mktemp -d "${TMPDIR:-/tmp}/bench-against.XXXXXX")
cleanup() {
  git -C "$root" worktree remove --force "$earlier/tree" >/dev/null 2>&1 || true
  rm -rf "$earlier"
}
trap cleanup EXIT
git -C "$root" worktree add --detach "$earlier/tree" "$commit" >/dev/null
cmake -S "$earlier/tree" -B "$earlier/build" -G Ninja -DNATIVE_SAT_BENCHMARKS=OFF >"$earlier/configure.log" 2>&1 ||
  { cat "$earlier/configure.log" >&2; exit 1; }
cmake --build "$earlier/build" -j "$jobs" --target native_sat_unmetered >"$earlier/build.log" 2>&1 ||
  { tail -40 "$earlier/build.log" >&2; exit 1; }

# Copies with telling names: the bench tables name modules by file name.
short=$(git -C "$root" rev-parse --short "$commit")
cp "$earlier/build/lib/libnative_sat_unmetered.so" "$earlier/earlier_${short}_unmetered.so"
cp "$build/lib/libnative_sat_unmetered.so" "$earlier/this_build_unmetered.so"
"$build/bin/satrun" bench --seeds "$seeds" --variables "$variables" --ratio-milli "$ratio" \
  --fuel 4611686018427387904 --side-by-side --threads 2 --output "${OUTPUT:-bench-against-$short.jsonl}" \
  --module "$earlier/earlier_${short}_unmetered.so" "$earlier/this_build_unmetered.so"
