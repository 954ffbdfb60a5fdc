#!/usr/bin/env bash
# Builds the project and solves a default generated challenge (seed 0, 1,000
# variables, 4.2 clauses per variable) with the metered module, printing the
# text report. Extra arguments go to `satrun solve`. Only satrun and the two
# modules are built; scripts/build.sh builds the tests and benchmarks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
BUILD_TARGETS="satrun native_sat native_sat_unmetered" "$root/scripts/build.sh"
exec "$root/build/bin/satrun" solve --variables 1000 --ratio-milli 4200 --report text "$@"
