#!/usr/bin/env bash
# The cluster stage: sweeps run through a real Slurm on this machine.
#
#   tests/cluster/run.sh BUILD-DIR
#
# Starts a one-machine Slurm (local-slurm.sh), then
#  0. submits a grid with a mistyped bench option: `satrun bench --check`
#     refuses it, nothing is submitted and the folder keeps no definition;
#  1. submits a grid of 240 runs (both modules, given as paths relative to
#     the submitting folder) as a 4-task job array with
#     scripts/slurm-sweep.sh, merges the shard files with `satrun summary` and
#     checks the merged lines against a one-process bench of the same grid:
#     equal in every field but the timing ones, in the same order; plots them;
#  2. submits a slower grid; while its tasks are queued or running, a second
#     submit into its folder and a resubmit of a running task are refused,
#     and a second bench on a running task's shard file exits 2 naming the
#     file; cancels one task mid-run (scancel: SIGTERM, as
#     at a time limit), kills another's bench outright (SIGKILL, as the
#     out-of-memory killer would) and cuts its last line in half (as a kill
#     during a write would leave it), checks that the merge finds the grid
#     incomplete and names tasks 1 and 2 and the resubmit command, that
#     `status` shows the missing jobs and that a submit into the unfinished
#     folder is refused, resubmits those two tasks and a finished one, and checks
#     that each resumed rather than ran again and that the grid is complete,
#     nothing lost or doubled, equal to its one-process bench.
# Every daemon is stopped at the end, on failure too; the work folder is
# removed after a pass and kept (its path printed) after a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[[ $# -eq 1 ]] || { echo "usage: $0 BUILD-DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
satrun=$build/bin/satrun
modules=("$build/lib/libnative_sat.so" "$build/lib/libnative_sat_unmetered.so")
sweep=$root/scripts/slurm-sweep.sh
same_lines=$here/same_lines.py
shards=4
job_seconds=${CLUSTER_JOB_SECONDS:-600}
for file in "$satrun" "${modules[@]}"; do
  [[ -f "$file" ]] || { echo "cluster: $file is missing (build $build first)" >&2; exit 2; }
done

# shellcheck source=scripts/local-slurm.sh
source "$root/scripts/local-slurm.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/satrun-cluster.XXXXXX")
# munged's socket lives below it, and munged serves a socket only where all
# may search every enclosing folder.
chmod 0755 "$work"
finish() {
  local status=$?
  local_slurm_down "$work/slurm"
  if [[ $status -eq 0 ]]; then
    rm -rf "$work"
  else
    echo "cluster: FAILED; the work folder $work is kept" >&2
  fi
  exit "$status"
}
trap finish EXIT
# Without these an interrupted shell would end without running its EXIT trap.
trap 'exit 130' INT
trap 'exit 143' TERM

failure() {
  echo "cluster: $*" >&2
  exit 1
}

show_task_logs() {  # sweep dir
  local file
  for file in "$1"/slurm-*.out; do
    [[ -f "$file" ]] || continue
    echo "---- $file" >&2
    tail -n 20 "$file" >&2
  done
}

# "task state" for each task of the array job, from the controller.
task_states() {  # job
  scontrol --oneliner show job "$1" |
    sed -n 's/.*ArrayTaskId=\([0-9]*\) .*JobState=\([A-Z_]*\).*/\1 \2/p' | sort -n
}

wait_for_job() {  # job sweep-dir
  local job=$1 dir=$2 deadline=$((SECONDS + job_seconds))
  while [[ -n "$(squeue --noheader --jobs="$job" 2>/dev/null)" ]]; do
    if ((SECONDS >= deadline)); then
      squeue --jobs="$job" >&2 || true
      show_task_logs "$dir"
      local_slurm_show_logs "$work/slurm"
      failure "job $job still not done after ${job_seconds}s"
    fi
    sleep 0.5
  done
}

expect_all_completed() {  # job sweep-dir
  local states
  states=$(task_states "$1")
  if grep -qv ' COMPLETED$' <<<"$states" || [[ -z "$states" ]]; then
    echo "$states" >&2
    show_task_logs "$2"
    failure "not every task of job $1 completed"
  fi
}

lines_of() {  # file
  if [[ -f "$1" ]]; then wc -l <"$1"; else echo 0; fi
}

task_state() {  # job task
  squeue --noheader --jobs="$1_$2" --format=%T 2>/dev/null || true
}

# Waits until the task runs and its shard file holds at least the given
# number of lines, so that stopping it now stops it mid-run.
wait_mid_run() {  # job task file lines
  local deadline=$((SECONDS + job_seconds))
  until [[ "$(task_state "$1" "$2")" == RUNNING && $(lines_of "$3") -ge $4 ]]; do
    ((SECONDS < deadline)) || failure "task $2 of job $1 never reached $4 lines in $3"
    sleep 0.1
  done
}

# The lines a shard holds when complete: job j belongs to shard j mod N.
shard_size() {  # reference task
  awk -v shards="$shards" -v task="$2" '(NR - 1) % shards == task' "$1" | wc -l
}

# The process id of the task's satrun bench (the batch step runs it by exec).
bench_pid() {  # job task
  local task_job pid
  task_job=$(squeue --noheader --jobs="$1_$2" --format=%A)
  for pid in $(scontrol listpids "$task_job" | awk 'NR > 1 {print $1}'); do
    [[ "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" == "$satrun bench "* ]] && { echo "$pid"; return 0; }
  done
  failure "no satrun bench among the processes of task $2 of job $1"
}

merge() {  # sweep dir, merged file: the summary to standard output
  "$satrun" summary --input "$1"/shard-*.jsonl --lines "$2"
}

expect_refused() {  # what pattern command...: exit 2 with the pattern on standard error
  local what=$1 pattern=$2 status=0
  shift 2
  "$@" >"$work/refused.out" 2>"$work/refused.err" || status=$?
  [[ $status -eq 2 ]] || { cat "$work/refused.err" >&2; failure "$what ended with status $status, not 2"; }
  grep -q -- "$pattern" "$work/refused.err" ||
    { cat "$work/refused.err" >&2; failure "$what did not say '$pattern'"; }
  echo "cluster: $what is refused: $(head -n 1 "$work/refused.err")"
}

local_slurm_up "$work/slurm"

# 0. A mistyped option is found before anything is submitted.
expect_refused "a submit with a mistyped bench option" "unknown option '--variabls'" \
  "$sweep" submit --dir "$work/mistyped" --shards 2 --satrun "$satrun" -- \
  --seeds 0..1 --variabls 50 --ratio-milli 3000 --module "${modules[0]}"
[[ ! -e "$work/mistyped/sweep.args" ]] || failure "the refused submit saved its definition"
[[ -z "$(squeue --noheader)" ]] || failure "the refused submit left a job in the queue"

# 1. A whole grid, 240 runs: the one-process reference first, then the array.
grid=(--seeds 0..19 --variables "20,40,60" --ratio-milli "3000,3500" --module "${modules[@]}")
"$satrun" bench --threads "$(nproc)" --output "$work/reference.jsonl" -q "${grid[@]}"
# From the build folder, with the module paths relative to it: the sweep
# makes them absolute, so the lines name the modules as the reference does.
job=$(cd "$build" && "$sweep" submit --dir "$work/sweep" --shards "$shards" --satrun "$satrun" -- \
  "${grid[@]:0:6}" --module lib/libnative_sat.so lib/libnative_sat_unmetered.so)
echo "cluster: grid of $(lines_of "$work/reference.jsonl") runs submitted as job $job ($shards tasks)"
wait_for_job "$job" "$work/sweep"
expect_all_completed "$job" "$work/sweep"
merge "$work/sweep" "$work/merged.jsonl" >"$work/summary.txt" ||
  { cat "$work/summary.txt" >&2; failure "the merge of job $job failed"; }
cat "$work/summary.txt"
python3 "$same_lines" --mixed "$work/reference.jsonl" "$work/merged.jsonl"
"$satrun" plot --input "$work/sweep"/shard-*.jsonl --output "$work/sweep.svg"
grep -q '</svg>' "$work/sweep.svg" || failure "the plot of the shards is not a whole SVG"

# 2. A slower grid: each shard runs two quick jobs, then two that search until
# the flip limit (seconds each). Tasks 1 and 2 are stopped after their third line.
slow_grid=(--seeds 0..3 --variables 30 --ratio-milli "3000,8000" --module "${modules[@]}")
"$satrun" bench --threads "$(nproc)" --output "$work/slow-reference.jsonl" -q "${slow_grid[@]}"
job=$("$sweep" submit --dir "$work/slow" --shards "$shards" --satrun "$satrun" -- "${slow_grid[@]}")
echo "cluster: slower grid of $(lines_of "$work/slow-reference.jsonl") runs submitted as job $job"
# While the tasks are queued or running: no second sweep into the folder, no
# resubmission of a task that is still there, no second bench on a file.
expect_refused "a second submit into a running sweep's folder" "still has tasks pending or running (${job}_" \
  "$sweep" submit --dir "$work/slow" --shards "$shards" --satrun "$satrun" -- "${slow_grid[@]}"
expect_refused "a resubmit of a task Slurm still lists" "resubmit: task 0 of the sweep in $work/slow is still" \
  "$sweep" resubmit --dir "$work/slow" --tasks 0
wait_mid_run "$job" 1 "$work/slow/shard-1.jsonl" 3
expect_refused "a second bench on a running task's file" "$work/slow/shard-1.jsonl is the output of another bench" \
  "$satrun" bench -q --threads 1 --shard "1/$shards" --output "$work/slow/shard-1.jsonl" "${slow_grid[@]}"
scancel "${job}_1"
wait_mid_run "$job" 2 "$work/slow/shard-2.jsonl" 3
kill -KILL "$(bench_pid "$job" 2)"
wait_for_job "$job" "$work/slow"
for task in 1 2; do
  held=$(lines_of "$work/slow/shard-$task.jsonl")
  size=$(shard_size "$work/slow-reference.jsonl" "$task")
  ((held < size)) || failure "task $task finished all its $size runs before it was stopped"
  state=$(task_states "$job" | awk -v task="$task" '$1 == task {print $2}')
  [[ "$state" != COMPLETED ]] || failure "task $task was stopped but reports COMPLETED"
  echo "cluster: task $task stopped mid-run ($state) with $held of its $size lines"
done
# As a kill in the middle of a write would leave it: task 2's last line cut
# in half. Its resubmission must drop it and run that job again.
cut=$work/slow/shard-2.jsonl
half=$(($(tail -n 1 "$cut" | wc -c) / 2))
truncate --size=$(($(stat -c %s "$cut") - half)) "$cut"
status=0
merge "$work/slow" "$work/slow-merged.jsonl" >"$work/slow-summary.txt" 2>"$work/slow-merge.err" || status=$?
[[ $status -eq 1 ]] ||
  { cat "$work/slow-merge.err" >&2; failure "the merge of an incomplete grid ended with status $status, not 1"; }
echo "cluster: the incomplete grid is found incomplete: $(tr '\n' ' ' <"$work/slow-merge.err")"
grep -q -- "scripts/slurm-sweep.sh resubmit --dir $work/slow --tasks 1,2$" "$work/slow-merge.err" ||
  failure "the merge of the incomplete grid does not give the command that resubmits tasks 1 and 2"
"$sweep" status --dir "$work/slow" >"$work/slow-status.txt"
cat "$work/slow-status.txt"
for task in 1 2; do
  awk -v task="$task" '$1 == task && $2 < $3 && $NF != "-" {found = 1} END {exit !found}' "$work/slow-status.txt" ||
    failure "status does not show task $task short of its lines with its missing jobs"
done
expect_refused "a submit into an unfinished sweep's folder" "is not finished; resubmit its missing tasks" \
  "$sweep" submit --dir "$work/slow" --shards "$shards" --satrun "$satrun" -- "${slow_grid[@]}"

for task in 1 2 3; do
  cp "$work/slow/shard-$task.jsonl" "$work/before-$task.jsonl"
done
job=$("$sweep" resubmit --dir "$work/slow" --tasks 1,2,3)
echo "cluster: tasks 1, 2 and 3 resubmitted as job $job"
wait_for_job "$job" "$work/slow"
expect_all_completed "$job" "$work/slow"
# Resumed, not rerun: the lines a task had written are still there as they
# were, the rest follows them, and a finished task's file is left alone.
for task in 1 2 3; do
  held=$(lines_of "$work/before-$task.jsonl")
  cmp -s <(head -n "$held" "$work/before-$task.jsonl") <(head -n "$held" "$work/slow/shard-$task.jsonl") ||
    failure "task $task rewrote the $held lines it already had"
done
cmp -s "$work/before-3.jsonl" "$work/slow/shard-3.jsonl" || failure "task 3 changed a finished shard"
merge "$work/slow" "$work/slow-merged.jsonl" >"$work/slow-summary.txt" ||
  { cat "$work/slow-summary.txt" >&2; failure "the merge after resubmission failed"; }
python3 "$same_lines" --mixed "$work/slow-reference.jsonl" "$work/slow-merged.jsonl"
echo "cluster: passed"
