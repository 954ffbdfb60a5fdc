#!/usr/bin/env bash
# Builds the project and runs every test suite, one stage after another:
#
#   native   the layout check (scripts/check-format.sh), the build for this machine
#            (with -Werror under CI) and its full suite,
#            with CMake's default generator; then `cmake --install` and an
#            outside project (tests/install) metered through the package
#   differential  the metering on programs nobody here wrote, with the native
#            build's plugin: 30 csmith programs and the hand-made cases of
#            tests/metering/differential, at -O0 and -O2, unmetered and under
#            every row of the pass's options, against the per-block reference
#            (scripts/metering-differential.sh runs thousands)
#   asan     the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan     the whole suite with ThreadSanitizer
#   fuzz     each libFuzzer target (gate, entry_point, dimacs, bench_lines) for FUZZ_SECONDS
#            (default 60), side by side
#   cross    the 64-bit ARM build and its suite under qemu-aarch64; a report and bench
#            lines made there replayed as identical
#   targets  solutions and generated instances of both builds (and of the metered
#            and unmetered modules) compared byte for byte
#   cluster  a one-machine Slurm (tests/cluster/): a sweep submitted as a job array,
#            merged and compared with a one-process bench; tasks stopped mid-run
#            and resubmitted
#
# Usage: scripts/test.sh [--quick] [--stages a,b,...]
#   --quick      the native stage only (the developer's fast path)
#   --stages     the named stages, in the order above
# Every stage gets its own build directory (build, build-asan, build-tsan,
# build-fuzz, build-aarch64; cluster uses the native one). The first failure ends the run with a non-zero
# status; a timing summary of the stages run so far is printed either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
all_stages=(native differential asan tsan fuzz cross targets cluster)
selected=("${all_stages[@]}")

while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) selected=(native) ;;
    --stages)
      [[ $# -ge 2 ]] || { echo "test.sh: --stages needs a list" >&2; exit 2; }
      IFS=, read -r -a selected <<<"$2"
      shift ;;
    *) echo "test.sh: unknown argument '$1' (use --quick or --stages a,b)" >&2; exit 2 ;;
  esac
  shift
done
for stage in "${selected[@]}"; do
  [[ " ${all_stages[*]} " == *" $stage "* ]] ||
    { echo "test.sh: unknown stage '$stage' (stages: ${all_stages[*]})" >&2; exit 2; }
done

jobs=$(nproc)
# CMake's own variable for the parallel level of `cmake --build`.
build_jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
werror=OFF
[[ -n "${CI:-}" ]] && werror=ON
fuzz_seconds=${FUZZ_SECONDS:-60}
fuzz_targets=(gate entry_point dimacs bench_lines)
native_build=${BUILD_DIR:-$root/build}
cross_build=$root/build-aarch64

# Sanitizer findings end the program with a report; leaks are findings too.
# Tests of the allocation-failure path need the allocator to return null
# for an impossible request instead of stopping the program.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:allocator_may_return_null=1}

configure() {  # build directory, then extra cmake arguments
  local dir=$1
  shift
  mkdir -p "$dir"
  cmake -S "$root" -B "$dir" -DNATIVE_SAT_WERROR=$werror "$@" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; return 1; }
}

# The native build uses CMake's default generator (Makefiles on a fresh
# checkout, or whatever an existing build directory was made with), so that
# CI builds the way `cmake -S . -B build && cmake --build build -j` does; the
# other stages use Ninja.
configure_native() {
  configure "$native_build" "$@"
}
configure_ninja() {  # build directory, then extra cmake arguments
  local dir=$1
  shift
  configure "$dir" -G Ninja "$@"
}

build() {  # build directory, then extra cmake --build arguments
  cmake --build "$1" --parallel "$build_jobs" "${@:2}"
}

run_suite() {  # build directory, then extra ctest arguments
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" "$@"
}

# The metering pass plugin runs inside the compiler, so it must be built for
# this machine and without instrumentation: the sanitizer, fuzzing and cross
# builds all use the one the native build makes.
native_plugin() {
  [[ -f "$native_build/CMakeCache.txt" ]] || configure_native >&2
  build "$native_build" --target metering_pass >&2
  echo "$native_build/lib/metering_pass.so"
}

stage_native() {
  "$root/scripts/check-format.sh"
  configure_native
  build "$native_build"
  run_suite "$native_build"
  check_installed_package
}

# Installs the native build into a prefix of its own and builds the outside
# project of tests/install against the installed package: its library must
# be metered (fuel charged, exhaustion at status 87) and the installed satrun
# must find its module.
check_installed_package() {
  local dir=$native_build/install-check
  rm -rf "$dir"
  mkdir -p "$dir"
  cmake --install "$native_build" --prefix "$dir/prefix" >"$dir/install.log" 2>&1 ||
    { cat "$dir/install.log" >&2; return 1; }
  local flags="-Wall -Wextra"
  [[ $werror == ON ]] && flags+=" -Werror"
  cmake -S "$root/tests/install" -B "$dir/outside" -DCMAKE_PREFIX_PATH="$dir/prefix" \
    -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_CXX_FLAGS="$flags" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; return 1; }
  build "$dir/outside" >"$dir/build.log" 2>&1 || { cat "$dir/build.log" >&2; return 1; }
  ctest --test-dir "$dir/outside" --output-on-failure --no-tests=error
}

# First the comparison itself: a build whose signature constants derive
# from another key must be reported. Then the sample: fixed seeds, so that a
# run is repeatable; on 2 cores about 3 minutes.
stage_differential() {
  [[ -f "$native_build/CMakeCache.txt" ]] || configure_native
  build "$native_build" --target metering_pass differential_host
  local work=$native_build/differential
  local check=$work/another-key.log
  mkdir -p "$work"
  if python3 "$root/tests/metering/differential/run_differential.py" \
      --plugin "$native_build/lib/metering_pass.so" --host "$native_build/bin/differential_host" \
      --runtime "$root/metering" --work "$work/another-key" --levels=-O2 --jobs "$jobs" \
      --configurations "$root/tests/metering/differential/another_key.json" \
      --cases "$root/tests/metering/differential/cases/pointer_walks.c" >"$check" 2>&1 ||
      ! grep -q "another-key: .* differences" "$check" || ! grep -q "full run: signature" "$check"; then
    cat "$check" >&2
    echo "differential: a build with other signature constants was not reported" >&2
    return 1
  fi
  check=$work/undefined-main.log
  if python3 "$root/tests/metering/differential/run_differential.py" \
      --plugin "$native_build/lib/metering_pass.so" --host "$native_build/bin/differential_host" \
      --runtime "$root/metering" --work "$work/undefined-main" --levels=-O2 --jobs "$jobs" \
      --configurations "$root/tests/metering/differential/another_key.json" \
      --cases "$root/tests/metering/differential/checks/undefined_main.c" >"$check" 2>&1 ||
      ! grep -q "a hand-made case whose main, as clang optimises it, has no return" "$check"; then
    cat "$check" >&2
    echo "differential: a case whose main has no return was not reported" >&2
    return 1
  fi
  bash "$root/scripts/metering-differential.sh" --build "$native_build" --programs 30 --seed 1 \
    --jobs "$jobs" --work "$work/sample"
}

stage_asan() {
  local plugin
  plugin=$(native_plugin)
  configure_ninja "$root/build-asan" -DNATIVE_SAT_SANITIZE=address,undefined -DNATIVE_SAT_BENCHMARKS=OFF \
    -DMETERING_PASS_PLUGIN="$plugin"
  build "$root/build-asan"
  run_suite "$root/build-asan"
}

# GoogleTest is built here from its sources, so that the thread sanitizer
# sees its synchronisation too.
stage_tsan() {
  local plugin
  plugin=$(native_plugin)
  configure_ninja "$root/build-tsan" -DNATIVE_SAT_SANITIZE=thread -DNATIVE_SAT_BENCHMARKS=OFF \
    -DMETERING_PASS_PLUGIN="$plugin" \
    -DNATIVE_SAT_GTEST_FROM_SOURCE=ON
  build "$root/build-tsan"
  run_suite "$root/build-tsan"
}

# Each target starts from its seed corpus in the repository and keeps what it
# finds in build-fuzz/corpus/. A crashing input is left in build-fuzz/artifacts/;
# copy it into tests/fuzz/regressions/<target>/ to keep it as a regression test.
stage_fuzz() {
  local dir=$root/build-fuzz plugin
  plugin=$(native_plugin)
  configure_ninja "$dir" -DNATIVE_SAT_FUZZ=ON -DNATIVE_SAT_BENCHMARKS=OFF \
    -DMETERING_PASS_PLUGIN="$plugin"
  build "$dir" --target gate_fuzz entry_point_fuzz dimacs_fuzz bench_lines_fuzz
  mkdir -p "$dir/artifacts"
  local -A max_len=([gate]=4096 [entry_point]=512 [dimacs]=4096 [bench_lines]=4096)
  local -A dictionary=([gate]="-dict=$root/tests/fuzz/gate.dict" [entry_point]=""
                       [dimacs]="-dict=$root/tests/fuzz/dimacs.dict" [bench_lines]="-dict=$root/tests/fuzz/bench_lines.dict")
  local -A pid=()
  local target
  for target in "${fuzz_targets[@]}"; do
    mkdir -p "$dir/corpus/$target"
    "$dir/bin/${target}_fuzz" -max_total_time="$fuzz_seconds" -max_len="${max_len[$target]}" \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${dictionary[$target]} \
      -artifact_prefix="$dir/artifacts/$target-" \
      "$dir/corpus/$target" "$root/tests/fuzz/corpus/$target" >"$dir/$target.log" 2>&1 &
    pid[$target]=$!
  done
  local failed=0
  for target in "${fuzz_targets[@]}"; do
    if wait "${pid[$target]}"; then
      echo "fuzz $target: $(grep -E '^stat::number_of_executed_units' "$dir/$target.log" | awk '{print $2}') inputs, no finding"
    else
      failed=1
      echo "fuzz $target: FINDING (log $dir/$target.log)" >&2
      grep -v -E '^(thread [0-9]+: fatal error|an operation that required|capacity overflow|#[0-9]+ +(NEW|REDUCE|pulse|INITED|DONE))' \
        "$dir/$target.log" | tail -60 >&2
      ls "$dir/artifacts/$target-"* 2>/dev/null >&2 || true
    fi
  done
  return $failed
}

stage_cross() {
  local plugin
  plugin=$(native_plugin)
  configure_ninja "$cross_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DMETERING_PASS_PLUGIN="$plugin"
  build "$cross_build"
  run_suite "$cross_build"
  check_cross_replay
}

# A report and a bench's lines made under emulation replay as identical,
# every run made again in a fresh emulated process.
check_cross_replay() {
  local dir=$cross_build/replay-check
  local launcher="qemu-aarch64 -L /usr/aarch64-linux-gnu"
  local satrun=($launcher "$cross_build/bin/satrun")
  rm -rf "$dir"
  mkdir -p "$dir"
  "${satrun[@]}" solve --variables 1000 --ratio-milli 4000 --seed 3 --report json >"$dir/run.json"
  SATRUN_BENCH_LAUNCHER=$launcher "${satrun[@]}" bench --seeds 0..3 --variables 100 --ratio-milli 3000,4000 \
    --fuel 2000000 --threads "$jobs" --output "$dir/runs.jsonl" -q
  local file
  for file in run.json runs.jsonl; do
    SATRUN_BENCH_LAUNCHER=$launcher "${satrun[@]}" replay "$dir/$file" --threads "$jobs" | tee "$dir/$file.replay"
  done
}

stage_targets() {
  bash "$root/scripts/compare-targets.sh" "$native_build" "$cross_build"
}

# Needs satrun and both modules of the native build, and root: the stage
# starts munged, slurmctld and slurmd itself and stops them at its end.
stage_cluster() {
  [[ -f "$native_build/CMakeCache.txt" ]] || configure_native
  build "$native_build" --target satrun native_sat native_sat_unmetered
  bash "$root/tests/cluster/run.sh" "$native_build"
}

summary=()
current=""
started=0
report() {
  local status=$?
  if [[ -n "$current" ]]; then
    summary+=("$(printf '%-12s %6ss  FAILED' "$current" $(($(date +%s) - started)))")
  fi
  if [[ ${#summary[@]} -gt 0 ]]; then
    echo
    echo "== stage        time  result"
    printf '%s\n' "${summary[@]}"
    printf '%-12s %6ss\n' total $(($(date +%s) - run_started))
  fi
  exit $status
}
trap report EXIT

run_started=$(date +%s)
install_flags=()
[[ " ${selected[*]} " == *" cross "* ]] && install_flags+=(--cross)
[[ " ${selected[*]} " == *" cluster "* ]] && install_flags+=(--cluster)
"$root/scripts/install-dependencies.sh" "${install_flags[@]}"
for stage in "${all_stages[@]}"; do
  [[ " ${selected[*]} " == *" $stage "* ]] || continue
  echo "== $stage"
  current=$stage
  started=$(date +%s)
  "stage_$stage"
  summary+=("$(printf '%-12s %6ss  passed' "$stage" $(($(date +%s) - started)))")
  current=""
done
