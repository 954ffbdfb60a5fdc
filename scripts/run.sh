#!/usr/bin/env bash
# Builds the project and solves a default generated challenge with the
# metered module under a budget of 10^12 fuel, printing the report. Extra
# arguments go to `satrun solve`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/bin/satrun" solve \
  --seed 0000000000000000000000000000000000000000000000000000000000000000 \
  --variables 1000 --ratio-milli 4200 --fuel 1000000000000 --report text "$@"
