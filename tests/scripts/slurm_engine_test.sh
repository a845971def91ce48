#!/bin/sh
# slurm_engine_test.sh BIN_DIR STATE_DIR WORK_DIR: kineta sweep and kineta tune
# on a real one-node Slurm (scripts/slurm-local.sh, its daemons' files in
# STATE_DIR, which must be a short path), compared with the local engine: a
# 16-run sweep and a small search give the local output byte for byte; a task
# cancelled before it ran, and one killed while it ran, are named by the sweep
# and by --collect, --resume runs only what they left, and the table is the
# local one again. The daemons are
# stopped on the way out, and by the slurm_engine_stop test should this one
# be killed. Exit 77 (skipped) only when Slurm and munge cannot be installed.
set -eu
repo=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:?usage: slurm_engine_test.sh BIN_DIR STATE_DIR WORK_DIR}
state=${2:?usage: slurm_engine_test.sh BIN_DIR STATE_DIR WORK_DIR}
work=${3:?usage: slurm_engine_test.sh BIN_DIR STATE_DIR WORK_DIR}
kineta="$bin/kineta"
started=$(date +%s.%N)

fail() {
  echo "slurm_engine_test: $*" >&2
  for f in "$work"/*.err; do [ -f "$f" ] && { echo "== $f" >&2; cat "$f" >&2; }; done
  exit 1
}

have_slurm() {
  for tool in munged mungekey slurmctld slurmd sbatch squeue scancel sinfo python3; do
    command -v "$tool" >/dev/null 2>&1 || return 1
  done
}
if ! have_slurm; then
  [ "$(id -u)" -ne 0 ] || "$repo/scripts/setup-deps.sh" test >/dev/null 2>&1 || true
  have_slurm || { echo "slurm_engine_test: slurm-wlm and munge cannot be installed here"; exit 77; }
fi

"$repo/scripts/slurm-local.sh" stop "$state" 2>/dev/null || true
rm -rf "$state" "$work"
mkdir -p "$work"
trap '"$repo/scripts/slurm-local.sh" stop "$state"; rm -rf "$state"' EXIT
trap 'exit 1' INT TERM
eval "$("$repo/scripts/slurm-local.sh" start "$state")"
export SLURM_CONF
cd "$work"

# 16 runs: 4 P words, 2 D words, 2 targets.
sweep="sweep --joint RFLEG_J1 --p 4,16,64,256 --d 1,4 --target 10,40 --format csv"
# shellcheck disable=SC2086
"$kineta" $sweep --jobs 4 > local.csv 2> local.err || fail "the local sweep failed"
[ "$(wc -l < local.csv)" -eq 17 ] || fail "the local sweep gave $(wc -l < local.csv) lines"
# shellcheck disable=SC2086
"$kineta" $sweep --engine slurm --bundle 2 --keep "$work/whole" > slurm.csv 2> slurm.err ||
  fail "the sweep on Slurm failed"
cmp local.csv slurm.csv || fail "the sweep on Slurm printed another table"
grep -q "submitted job array [0-9]*: 8 tasks, 16 sessions" slurm.err ||
  fail "no line for the submitted array"
job=$(sed -n 's/.*submitted job array \([0-9]*\):.*/\1/p' slurm.err)
[ "$(cat "$work/whole/kineta-slurm-jobs.txt")" = "$job" ] ||
  fail "the folder does not note job array $job"

tune="tune --joint RFLEG_J1 --targets 10,40 --max-overshoot 4 --max-settling 200 --budget 12"
# shellcheck disable=SC2086
"$kineta" $tune --jobs 4 > tune-local.txt 2> tune-local.err || fail "the local search failed"
# shellcheck disable=SC2086
"$kineta" $tune --engine slurm --keep "$work/rounds" > tune-slurm.txt 2> tune-slurm.err ||
  fail "the search on Slurm failed"
cmp tune-local.txt tune-slurm.txt || fail "the search on Slurm found another answer"

# Four tasks at once, so the last stays pending long enough to be cancelled.
# shellcheck disable=SC2086
"$kineta" $sweep --engine slurm --jobs 4 --keep "$work/cut" > cut.csv 2> cut.err &
sweep_pid=$!
task=""
for _ in $(seq 400); do
  task=$(squeue --noheader --array --states=PENDING -o %i | sort -t_ -k2 -n | tail -n 1)
  [ -n "$task" ] && break
  sleep 0.05
done
[ -n "$task" ] || fail "no task of the array was pending to be cancelled"
scancel "$task"
status=0
wait "$sweep_pid" || status=$?
[ "$status" -eq 1 ] || fail "the sweep with a cancelled task ended with $status, not 1"
index=${task##*_}
name=$(sed -n "$((index + 1))p" cut/kineta-manifest.tsv | cut -f1)
grep -q "^kineta sweep: $name: never ran$" cut.err || fail "the sweep did not name $name"
[ "$(wc -l < cut.csv)" -eq 16 ] || fail "the sweep's table does not show the 15 that ran"
status=0
"$kineta" sweep --collect cut --format csv > collected.csv 2> collected.err || status=$?
[ "$status" -eq 1 ] || fail "--collect of a folder with a line missing ended with $status"
grep -q "^kineta sweep: $name: never ran$" collected.err || fail "--collect did not name $name"
"$kineta" sweep --resume "$work/cut" --engine slurm --format csv > resumed.csv 2> resumed.err ||
  fail "--resume failed"
grep -q "resuming 1 of the manifest's 16 lines" resumed.err || fail "--resume ran more than $name"
cmp local.csv resumed.csv || fail "the resumed folder's table is not the local one"

# SIGNAME to process group PGID; dash's own kill cannot name a group.
signal_group() {
  python3 -c 'import os, signal, sys; os.killpg(int(sys.argv[2]), getattr(signal, "SIG" + sys.argv[1]))' "$1" "$2"
}

# A running task killed outright (SIGKILL, as the OOM killer or a lost node
# would): its line leaves no status file, the rest of its bundle never runs.
# The task's process group is stopped first and only killed while a line is
# half run (started, no status, no data file yet), so what is lost is known.
# shellcheck disable=SC2086
"$kineta" $sweep --engine slurm --bundle 4 --keep "$work/killed" > killed.csv 2> killed.err &
sweep_pid=$!
victim=""
for line in 2 3 4; do
  name=""
  for _ in $(seq 600); do
    [ -s "$work/killed/kineta-manifest.tsv" ] &&
      name=$(sed -n "${line}p" "$work/killed/kineta-manifest.tsv" | cut -f1)
    [ -n "$name" ] && [ -s "$work/killed/$name.started" ] && break
    sleep 0.01
  done
  [ -s "$work/killed/$name.started" ] || fail "line $line of the killed sweep never started"
  task_pid=$(cut -d' ' -f2 "$work/killed/$name.started")
  signal_group STOP "$task_pid" 2>/dev/null || break
  if [ ! -e "$work/killed/$name.status" ] && [ ! -e "$work/killed/$name/KINETA/MW/DATA/P/step" ]; then
    signal_group KILL "$task_pid"
    victim=$name
    break
  fi
  signal_group CONT "$task_pid"
done
[ -n "$victim" ] || fail "no line of the first task was caught running"
status=0
wait "$sweep_pid" || status=$?
[ "$status" -eq 1 ] || fail "the sweep with a killed task ended with $status, not 1"
[ ! -e "$work/killed/$victim.status" ] || fail "the killed line has a status file"
grep -q "^kineta sweep: $victim: ended without an exit status" killed.err ||
  fail "the sweep did not name the killed line $victim"
missing=$((17 - $(wc -l < killed.csv)))
status=0
"$kineta" sweep --collect killed --format csv > collected.csv 2> collected.err || status=$?
[ "$status" -eq 1 ] || fail "--collect of a folder with a killed line ended with $status"
grep -q "^kineta sweep: $victim: ended without an exit status" collected.err ||
  fail "--collect did not name the killed line $victim"
grep -q "^kineta sweep: $missing of the manifest's lines left no row" collected.err ||
  fail "--collect does not count the $missing lines the killed task left"
"$kineta" sweep --resume "$work/killed" --engine slurm --format csv > resumed.csv 2> resumed.err ||
  fail "--resume of the killed task's lines failed"
grep -q "resuming $missing of the manifest's 16 lines" resumed.err ||
  fail "--resume did not run exactly the $missing lines the killed task left"
cmp local.csv resumed.csv || fail "the table after the killed task's resume is not the local one"

awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "slurm_engine_test: passed in %.1f s\n", b - a }' 
