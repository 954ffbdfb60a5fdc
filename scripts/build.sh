#!/usr/bin/env bash
# Configures and builds the project into build/ (or $BUILD_DIR): everything,
# or only the targets that $BUILD_TARGETS lists (space-separated).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
"$root/scripts/install-dependencies.sh" "$@"
werror=OFF
[[ -n "${CI:-}" ]] && werror=ON
# CMake's default generator, as a user would type it.
cmake -S "$root" -B "$build" -DNATIVE_SAT_WERROR=$werror >/dev/null
targets=()
for target in ${BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
