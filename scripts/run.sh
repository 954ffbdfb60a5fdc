#!/usr/bin/env bash
# Builds the project and solves a default generated challenge (seed 0, 1,000
# variables, 4.2 clauses per variable) with the metered module, printing the
# text report. Extra arguments go to `satrun solve`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/bin/satrun" solve --variables 1000 --ratio-milli 4200 --report text "$@"
