#!/usr/bin/env bash
# Submits a `satrun bench` sweep to Slurm as one job array, one core per task.
#
#   scripts/slurm-sweep.sh submit --dir DIR --shards N [--satrun PATH] [--max-running K]
#                          [--sbatch OPTION]... -- BENCH-ARGUMENTS...
#   scripts/slurm-sweep.sh resubmit --dir DIR --tasks ID,ID,... [--sbatch OPTION]...
#
# submit    cuts the grid of BENCH-ARGUMENTS (--seeds, --variables, --ratio-milli,
#           --module, --fuel, --time-limit) into N shards, task I of the array
#           running shard I into DIR/shard-I.jsonl (Slurm's own output of the task
#           goes to DIR/slurm-JOB_I.out). --max-running keeps at most K tasks
#           running at once. The sweep's definition is kept in DIR/sweep.args.
# resubmit  runs the given task ids of the sweep in DIR again, with the same
#           satrun, grid and working folder: each skips the runs its file already
#           holds, so resubmitting a task that did finish costs nothing.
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
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)

  local definition
  definition=$(mktemp "$dir/sweep.args.XXXXXX")
  save_sweep "$definition" "$satrun" "$shards" "$PWD" "$@"
  if [[ -e "$dir/sweep.args" ]] && ! cmp -s "$definition" "$dir/sweep.args"; then
    rm -f "$definition"
    fail "submit: $dir holds another sweep (its definition is $dir/sweep.args); use a new folder"
  fi
  mv "$definition" "$dir/sweep.args"

  local array="0-$((shards - 1))"
  [[ -z "$max_running" ]] || array+="%$max_running"
  submit_array "$array" slurm "$satrun" "$dir" "$PWD" "${extra[@]}" -- "$@"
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
  submit_array "$tasks" "$shards" "$satrun" "$dir" "$folder" "${extra[@]}" -- "${saved[@]:3}"
}

[[ $# -ge 1 ]] || usage
command=$1
shift
case "$command" in
  submit) submit "$@" ;;
  resubmit) resubmit "$@" ;;
  -h|--help) usage ;;
  *) fail "unknown command '$command' (submit or resubmit)" ;;
esac
