#!/bin/sh
# engine-costs.sh [BIN_DIR] [ROUNDS]: what each engine of kineta sweep costs on
# this machine, measured: the same 16-session sweep through the local pool,
# GNU parallel and a one-node Slurm (scripts/slurm-local.sh, started in a
# scratch folder and stopped at the end), taken in turns, ROUNDS rounds
# (default 3), so every engine sees the same load. BIN_DIR defaults to
# build/release/bin, the build of `make run`.
#
# From the files each task leaves (NAME.started, NAME.status) it measures
#   the session: from a line's start to its status, the kineta run itself;
#   the first start: from the command's start to the first line's start
#     (kineta's own start, the manifest, the submission, the scheduler);
#   the gap: one task at a time (--jobs 1), from a line's status to the next
#     line's start, the engine's delay between tasks;
# and from the wall time of each sweep, the overhead per session at one task
# at a time: wall time / 16 - the session, as a multiple of the session.
# It prints the range over the rounds (lowest to highest) of each figure.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
bin=${1:-build/release/bin}
rounds=${2:-3}
case "$bin" in /*) ;; *) bin="$repo/$bin" ;; esac
kineta="$bin/kineta"
[ -x "$kineta" ] || { echo "engine-costs: no $kineta (make run builds it)" >&2; exit 1; }

scratch=$(mktemp -d /tmp/kineta-costs.XXXXXX)
state="$scratch/slurm"
trap 'scripts/slurm-local.sh stop "$state"; rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM
eval "$(scripts/slurm-local.sh start "$state")"
export SLURM_CONF

sweep="sweep --joint RFLEG_J1 --p 4,16,64,256 --d 1,4 --target 10,40 --format csv"
sessions=16

now() { date +%s.%N; }
mtime() { stat -c %.9Y "$1"; }

# run NAME ARGS...: one sweep into $scratch/NAME; appends "NAME WALL" to walls
# and, for a batch engine, one "NAME FIRST GAP SESSION" line to files.
run() {
  name=$1
  shift
  dir="$scratch/$name"
  rm -rf "$dir"
  start=$(now)
  # shellcheck disable=SC2086
  "$kineta" $sweep "$@" > "$scratch/out.csv" 2> "$scratch/err.txt" ||
    { cat "$scratch/err.txt" >&2; echo "engine-costs: $name failed" >&2; exit 1; }
  end=$(now)
  echo "$name $(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" >> "$scratch/walls"
  [ -f "$dir/kineta-manifest.tsv" ] || return 0
  cut -f1 "$dir/kineta-manifest.tsv" | while read -r line; do
    echo "$(mtime "$dir/$line.started") $(mtime "$dir/$line.status")"
  done | sort -n | awk -v start="$start" -v name="$name" '
    { begin[NR] = $1; end[NR] = $2; session += $2 - $1 }
    END {
      for (n = 2; n <= NR; n++) gap += begin[n] - end[n - 1]
      printf "%s %.4f %.4f %.4f\n", name, begin[1] - start, gap / (NR - 1), session / NR
    }' >> "$scratch/files"
}

: > "$scratch/walls"
: > "$scratch/files"
round=1
while [ "$round" -le "$rounds" ]; do
  run local-4 --jobs 4
  run parallel-4 --jobs 4 --engine parallel --keep "$scratch/parallel-4"
  run slurm-4 --jobs 4 --engine slurm --keep "$scratch/slurm-4"
  run slurm-bundle-4 --jobs 4 --bundle 4 --engine slurm --keep "$scratch/slurm-bundle-4"
  run local-1 --jobs 1
  run parallel-1 --jobs 1 --engine parallel --keep "$scratch/parallel-1"
  run slurm-1 --jobs 1 --engine slurm --keep "$scratch/slurm-1"
  round=$((round + 1))
done

# range FILE NAME COLUMN SCALE FORMAT: "lowest-highest" of a column over the rounds.
range() {
  awk -v name="$2" -v col="$3" -v scale="$4" -v fmt="$5" '
    $1 == name { v = $col * scale; if (n == 0 || v < lo) lo = v; if (n == 0 || v > hi) hi = v; n++ }
    END { printf fmt "-" fmt, lo, hi }' "$1"
}

# The session itself, as parallel's one-at-a-time tasks measured it.
session=$(awk '$1 == "parallel-1" { s += $4; n++ } END { print s / n }' "$scratch/files")

overhead() {
  awk -v name="$1" -v n="$sessions" -v s="$session" '
    $1 == name { v = ($2 / n - s) / s; if (k == 0 || v < lo) lo = v; if (k == 0 || v > hi) hi = v; k++ }
    END { printf "%.1f-%.1f", lo, hi }' "$scratch/walls"
}

echo "engine-costs: $rounds rounds of a $sessions-session sweep on each engine, in turns ($(date -u '+%Y-%m-%d %H:%M UTC'), load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) CPUs)"
echo "the session itself (parallel, one at a time): $(range "$scratch/files" parallel-1 4 1000 %.1f) ms"
echo "| engine | 16 sessions, --jobs 4 (s) | first session starts after (s) | gap between tasks, one at a time (s) | one at a time: overhead / session time |"
echo "|---|---|---|---|---|"
echo "| local | $(range "$scratch/walls" local-4 2 1 %.2f) | - | - | $(overhead local-1) |"
echo "| parallel | $(range "$scratch/walls" parallel-4 2 1 %.2f) | $(range "$scratch/files" parallel-1 2 1 %.2f) | $(range "$scratch/files" parallel-1 3 1 %.3f) | $(overhead parallel-1) |"
echo "| slurm | $(range "$scratch/walls" slurm-4 2 1 %.2f) | $(range "$scratch/files" slurm-1 2 1 %.2f) | $(range "$scratch/files" slurm-1 3 1 %.3f) | $(overhead slurm-1) |"
echo "| slurm, --bundle 4 | $(range "$scratch/walls" slurm-bundle-4 2 1 %.2f) | $(range "$scratch/files" slurm-bundle-4 2 1 %.2f) | - | - |"
