#!/usr/bin/env bash
# One task of a sweep's job array, as scripts/slurm-sweep.sh submits it: runs
# the task's shard of the grid on one core into DIR/shard-ID.jsonl. The bench
# skips the runs that file already holds, so a task run again after a crash,
# a cancel or a time limit only runs what is missing.
#
# Arguments: SATRUN DIR SHARDS BENCH-ARGUMENTS...
#   SHARDS is "slurm" when the array is the whole grid (the bench then takes
#   its shard from the array's own variables), or the grid's shard count when
#   only some task ids run again (each task id is then its shard's index).
set -euo pipefail

[[ $# -ge 3 ]] || { echo "slurm-sweep-task.sh: usage: SATRUN DIR SHARDS BENCH-ARGUMENTS..." >&2; exit 2; }
satrun=$1 dir=$2 shards=$3
shift 3
task=${SLURM_ARRAY_TASK_ID:?slurm-sweep-task.sh runs as a task of a Slurm job array}
shard=slurm
[[ $shards == slurm ]] || shard=$task/$shards
exec "$satrun" bench --threads 1 --shard "$shard" --output "$dir/shard-$task.jsonl" "$@"
