#!/usr/bin/env bash
# Submits a `satrun bench` sweep to Slurm as one job array, one core per task.
#
#   scripts/slurm-sweep.sh submit --dir DIR --shards N [--satrun PATH] [--max-running K]
#                          [--sbatch OPTION]... -- BENCH-ARGUMENTS...
#   scripts/slurm-sweep.sh resubmit --dir DIR --tasks ID,ID,... [--sbatch OPTION]...
#   scripts/slurm-sweep.sh status --dir DIR
#
# submit    cuts the grid of BENCH-ARGUMENTS (--seeds, --variables, --ratio-milli,
#           --module, --fuel, --time-limit) into N shards, task I of the array
#           running shard I into DIR/shard-I.jsonl (Slurm's own output of the task
#           goes to DIR/slurm-JOB_I.out). --max-running keeps at most K tasks
#           running at once. `satrun bench --check` checks the bench arguments
#           first (module paths made absolute): when it refuses them nothing is
#           submitted or saved. A folder that holds a sweep already is refused.
#           The sweep's definition is kept in DIR/sweep.args, its grid's digest
#           and size in DIR/sweep.grid, the job ids in DIR/jobs.
# resubmit  runs the given task ids of the sweep in DIR again, with the same
#           satrun, grid and working folder: each skips the runs its file already
#           holds, so resubmitting a task that did finish costs nothing. A task
#           that Slurm lists as pending or running is refused.
# status    shows for each task its lines, its missing jobs and its Slurm state.
#
# Each prints the job id. DIR must be a folder every node sees. --sbatch passes
# one option to sbatch (e.g. --sbatch --time=04:00:00 --sbatch --partition=long);
# the options that fix a task's shape (array, cores, output, folder) are this
# script's own. --satrun defaults to build/bin/satrun of this checkout.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
task_script=$root/scripts/slurm-sweep-task.sh

usage() {
  cat >&2 <<'EOF'
usage: scripts/slurm-sweep.sh submit --dir DIR --shards N [--satrun PATH] [--max-running K]
                              [--sbatch OPTION]... -- BENCH-ARGUMENTS...
       scripts/slurm-sweep.sh resubmit --dir DIR --tasks ID,ID,... [--sbatch OPTION]...
       scripts/slurm-sweep.sh status --dir DIR
EOF
  exit 2
}

fail() {
  echo "slurm-sweep.sh: $*" >&2
  exit 2
}

# sbatch options this script sets for every task; --sbatch may not change them.
owned_sbatch_options=(--array --ntasks --cpus-per-task --output --error --chdir --parsable
                      -a -n -c -o -e -D)
# bench options every task sets for itself.
owned_bench_options=(--shard --threads --output --plot)

check_sbatch_option() {  # option
  local owned
  [[ "$1" == -?* && "$1" != -- ]] || fail "--sbatch $1: an sbatch option starts with -"
  for owned in "${owned_sbatch_options[@]}"; do
    [[ "$1" == "$owned" || "$1" == "$owned="* ||
       ( ${#owned} -eq 2 && "$1" == "$owned"?* ) ]] &&
      fail "--sbatch $1: $owned is set by this script"
  done
  return 0
}

check_bench_arguments() {  # bench arguments...
  local argument owned
  for argument in "$@"; do
    for owned in "${owned_bench_options[@]}"; do
      [[ "$argument" == "$owned" || "$argument" == "$owned="* ]] &&
        fail "$owned is set for each task by this script; leave it out of the bench arguments"
    done
  done
  return 0
}

positive_integer() {  # text
  [[ "$1" =~ ^[1-9][0-9]{0,8}$ ]]
}

# The array indices of the tasks to run again: each an integer below the
# shard count, none twice.
check_tasks() {  # list shards
  local list=$1 shards=$2 ids=() id
  local -A seen=()
  IFS=, read -r -a ids <<<"$list"
  [[ ${#ids[@]} -gt 0 ]] || fail "--tasks: no task ids given"
  for id in "${ids[@]}"; do
    [[ "$id" =~ ^(0|[1-9][0-9]{0,8})$ ]] || fail "--tasks: '$id' is not a task id"
    ((id < shards)) || fail "--tasks: task $id is beyond the sweep's $shards shards (0 to $((shards - 1)))"
    [[ -z "${seen[$id]:-}" ]] || fail "--tasks: task $id is named twice"
    seen[$id]=1
  done
}

# Writes satrun, the shard count, the working folder and the bench arguments
# NUL-separated, so that no argument is ever split or read as shell.
save_sweep() {  # file satrun shards folder bench arguments...
  local file=$1
  shift
  printf '%s\0' "$@" >"$file"
}

# The bench arguments with every module path made absolute (from this
# folder), so that a task finds its modules wherever it starts: into the
# array `bench`.
absolute_modules() {  # bench arguments...
  local argument in_modules=0
  bench=()
  for argument in "$@"; do
    if [[ "$argument" == --module=* ]]; then
      argument=${argument#--module=}
      [[ "$argument" == /* ]] || argument=$PWD/$argument
      bench+=("--module=$argument")
      in_modules=0
      continue
    fi
    if [[ "$argument" == -* ]]; then
      in_modules=0
      [[ "$argument" == --module ]] && in_modules=1
    elif ((in_modules)) && [[ "$argument" != /* ]]; then
      argument=$PWD/$argument
    fi
    bench+=("$argument")
  done
}

# "TASK STATE JOB_TASK" for each task of the sweep's jobs that Slurm still
# lists (pending, running, completing...).
queued_tasks() {  # dir
  local job
  [[ -f "$1/jobs" ]] || return 0
  while read -r job; do
    [[ -n "$job" ]] || continue
    squeue --noheader --array --jobs="$job" --format='%K %T %i' 2>/dev/null || true
  done <"$1/jobs"
}

# Refuses a folder that holds a sweep already: one still queued or running
# would have two tasks on each shard file, an unfinished one wants its
# tasks resubmitted, and a finished one has nothing left to run.
refuse_sweep_folder() {  # dir satrun
  local dir=$1 satrun=$2 queued errors
  queued=$(queued_tasks "$dir")
  if [[ -n "$queued" ]]; then
    fail "submit: the sweep in $dir still has tasks pending or running ($(awk '{printf "%s%s %s", (NR > 1 ? ", " : ""), $3, $2}' <<<"$queued")); a second sweep there would share their files: wait, or cancel them, and use a new folder"
  fi
  errors=$(mktemp)
  if "$satrun" summary --input "$dir"/shard-*.jsonl >/dev/null 2>"$errors"; then
    rm -f "$errors"
    fail "submit: $dir holds a finished sweep (its definition is $dir/sweep.args); use a new folder"
  fi
  echo "slurm-sweep.sh: submit: the sweep in $dir is not finished; resubmit its missing tasks instead:" >&2
  grep -v '^$' "$errors" >&2 || true
  rm -f "$errors"
  exit 2
}

submit_array() {  # array-ids shards-argument satrun dir folder extra-sbatch... -- bench...
  local array=$1 shards=$2 satrun=$3 dir=$4 folder=$5
  shift 5
  local extra=()
  while [[ $# -gt 0 && "$1" != -- ]]; do
    extra+=("$1")
    shift
  done
  shift
  local answer
  answer=$(sbatch --parsable --job-name=satrun-sweep --array="$array" --ntasks=1 --cpus-per-task=1 \
    --chdir="$folder" --output="$dir/slurm-%A_%a.out" "${extra[@]}" \
    "$task_script" "$satrun" "$dir" "$shards" "$@")
  # --parsable prints "id" or "id;cluster".
  echo "${answer%%;*}"
}

submit() {
  local dir="" shards="" satrun=$root/build/bin/satrun max_running="" extra=()
  while [[ $# -gt 0 && "$1" != -- ]]; do
    case "$1" in
      --dir) [[ $# -ge 2 ]] || usage; dir=$2; shift ;;
      --shards) [[ $# -ge 2 ]] || usage; shards=$2; shift ;;
      --satrun) [[ $# -ge 2 ]] || usage; satrun=$2; shift ;;
      --max-running) [[ $# -ge 2 ]] || usage; max_running=$2; shift ;;
      --sbatch) [[ $# -ge 2 ]] || usage; check_sbatch_option "$2"; extra+=("$2"); shift ;;
      *) fail "submit: unknown argument '$1' (the bench arguments follow --)" ;;
    esac
    shift
  done
  [[ $# -gt 0 ]] || fail "submit: the bench arguments follow --"
  shift
  [[ -n "$dir" ]] || fail "submit: --dir is missing"
  positive_integer "$shards" || fail "submit: --shards needs a positive integer, not '$shards'"
  [[ -z "$max_running" ]] || positive_integer "$max_running" ||
    fail "submit: --max-running needs a positive integer, not '$max_running'"
  [[ $# -gt 0 ]] || fail "submit: no bench arguments after --"
  check_bench_arguments "$@"
  [[ -x "$satrun" ]] || fail "submit: $satrun is not an executable (build it, or give --satrun)"
  satrun=$(cd "$(dirname "$satrun")" && pwd)/$(basename "$satrun")
  local bench=()
  absolute_modules "$@"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [[ ! -e "$dir/sweep.args" ]] || refuse_sweep_folder "$dir" "$satrun"

  # Every option parsed and every module opened before anything is
  # submitted: a mistake found by every task is a sweep lost.
  local grid
  if ! grid=$("$satrun" bench --check "${bench[@]}"); then
    fail "submit: satrun bench --check refused the bench arguments (above); nothing was submitted"
  fi
  local array="0-$((shards - 1))" job
  [[ -z "$max_running" ]] || array+="%$max_running"
  job=$(submit_array "$array" slurm "$satrun" "$dir" "$PWD" "${extra[@]}" -- "${bench[@]}")
  save_sweep "$dir/sweep.args" "$satrun" "$shards" "$PWD" "${bench[@]}"
  echo "$grid" >"$dir/sweep.grid"
  echo "$job" >>"$dir/jobs"
  echo "$job"
}

resubmit() {
  local dir="" tasks="" extra=()
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --dir) [[ $# -ge 2 ]] || usage; dir=$2; shift ;;
      --tasks) [[ $# -ge 2 ]] || usage; tasks=$2; shift ;;
      --sbatch) [[ $# -ge 2 ]] || usage; check_sbatch_option "$2"; extra+=("$2"); shift ;;
      *) fail "resubmit: unknown argument '$1'" ;;
    esac
    shift
  done
  [[ -n "$dir" ]] || fail "resubmit: --dir is missing"
  [[ -n "$tasks" ]] || fail "resubmit: --tasks is missing"
  [[ -f "$dir/sweep.args" ]] || fail "resubmit: $dir/sweep.args is missing: no sweep was submitted there"
  dir=$(cd "$dir" && pwd)
  local saved=()
  mapfile -d '' -t saved <"$dir/sweep.args"
  if [[ ${#saved[@]} -lt 4 ]] || ! positive_integer "${saved[1]}"; then
    fail "resubmit: $dir/sweep.args is damaged"
  fi
  local satrun=${saved[0]} shards=${saved[1]} folder=${saved[2]}
  check_tasks "$tasks" "$shards"
  # A task still pending or running would have two benches on its file.
  local queued id ids=() task state job_task
  queued=$(queued_tasks "$dir")
  IFS=, read -r -a ids <<<"$tasks"
  for id in "${ids[@]}"; do
    while read -r task state job_task; do
      [[ "$task" == "$id" ]] &&
        fail "resubmit: task $id of the sweep in $dir is still $state (job $job_task); resubmit it once it has ended, or cancel it first (scancel $job_task)"
    done <<<"$queued"
  done
  local job
  job=$(submit_array "$tasks" "$shards" "$satrun" "$dir" "$folder" "${extra[@]}" -- "${saved[@]:3}")
  echo "$job" >>"$dir/jobs"
  echo "$job"
}

# The grid's job count: from sweep.grid, or from any line of a shard.
grid_jobs() {  # dir
  local jobs
  jobs=$(sed -n 's/.*grid [0-9a-f]*, \([0-9]*\) jobs.*/\1/p' "$1/sweep.grid" 2>/dev/null | head -n 1)
  [[ -n "$jobs" ]] || jobs=$(cat "$1"/shard-*.jsonl 2>/dev/null | grep -o '"grid_jobs":[0-9]*' | head -n 1 | cut -d: -f2)
  echo "${jobs:-}"
}

status() {
  local dir=""
  while [[ $# -gt 0 ]]; do
    case "$1" in
      --dir) [[ $# -ge 2 ]] || usage; dir=$2; shift ;;
      *) fail "status: unknown argument '$1'" ;;
    esac
    shift
  done
  [[ -n "$dir" ]] || fail "status: --dir is missing"
  [[ -f "$dir/sweep.args" ]] || fail "status: $dir/sweep.args is missing: no sweep was submitted there"
  local saved=()
  mapfile -d '' -t saved <"$dir/sweep.args"
  positive_integer "${saved[1]:-}" || fail "status: $dir/sweep.args is damaged"
  local shards=${saved[1]} jobs queued
  jobs=$(grid_jobs "$dir")
  queued=$(queued_tasks "$dir")
  printf '%-6s %8s %8s  %-10s %s\n' task lines of slurm "missing jobs"
  local task file
  for ((task = 0; task < shards; task++)); do
    file=$dir/shard-$task.jsonl
    {
      # Whole lines only: a cut last line's job runs again.
      [[ -f "$file" ]] && grep -a '}$' "$file" | grep -o '"job":[0-9]*' | cut -d: -f2
      true
    } | awk -v task="$task" -v shards="$shards" -v jobs="${jobs:-0}" -v queued="$queued" '
      { held[$1] = 1; lines++ }
      END {
        state = "-"
        n = split(queued, rows, "\n")
        for (i = 1; i <= n; i++) { split(rows[i], f, " "); if (f[1] == task) state = f[2] }
        expected = 0; missing = ""; count = 0
        for (j = task; j < jobs; j += shards) {
          expected++
          if (j in held) continue
          if (++count <= 10) missing = missing (count > 1 ? ", " : "") j
        }
        if (count > 10) missing = missing " and " (count - 10) " more"
        if (missing == "") missing = "-"
        printf "%-6s %8d %8d  %-10s %s\n", task, lines, expected, state, missing
      }'
  done
  [[ -n "$jobs" ]] || echo "(the grid's size is not known yet: no shard has a line)"
}

[[ $# -ge 1 ]] || usage
command=$1
shift
case "$command" in
  submit) submit "$@" ;;
  resubmit) resubmit "$@" ;;
  status) status "$@" ;;
  -h|--help) usage ;;
  *) fail "unknown command '$command' (submit, resubmit or status)" ;;
esac
