#!/usr/bin/env bash
# Runs a command and prints the peak of its memory summed over the command's
# process and all its descendants, as proportional set size (PSS: a page
# shared by k processes counts 1/k in each), sampled from
# /proc/PID/smaps_rollup. Also prints, at that peak, each process's PSS with
# its anonymous part. The command's own output goes where it would.
#
#   scripts/measure-peak.sh [--interval SECONDS] -- COMMAND [ARGS...]
set -euo pipefail
interval=0.02
while [[ $# -gt 0 ]]; do
  case $1 in
    --interval) interval=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--interval SECONDS] -- COMMAND [ARGS...]" >&2; exit 2; }

"$@" &
root=$!

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do descendants "$child"; done
}

peak=0
peak_detail=""
while kill -0 "$root" 2>/dev/null; do
  total=0
  detail=""
  for pid in $(descendants "$root"); do
    read -r pss anon < <(awk '/^Pss:/ {p=$2} /^Pss_Anon:/ {a=$2} END {print p+0, a+0}' \
      /proc/"$pid"/smaps_rollup 2>/dev/null || echo "0 0")
    name=$(cat /proc/"$pid"/comm 2>/dev/null || echo "?")
    total=$((total + pss))
    detail+="  pid $pid ($name): pss ${pss} kB, anonymous ${anon} kB"$'\n'
  done
  if ((total > peak)); then peak=$total; peak_detail=$detail; fi
  sleep "$interval"
done
status=0
wait "$root" || status=$?
{
  echo "peak PSS over all processes: ${peak} kB ($((peak * 1024)) bytes)"
  printf '%s' "$peak_detail"
} >&2
exit "$status"
