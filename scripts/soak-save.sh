#!/bin/bash
# Saves on a slow medium, and saves cut short by kill -9 of kineta itself.
# 1. A real-time session whose every sync is DELAY ms slower (the developer
#    setting KINETA_SYNC_DELAY_MS), with two saves under one name: the robot's
#    own report of its frames (a frame that ran a whole 8 ms period after its
#    deadline is a missed one) and the latest frame.
# 2. RUNS kills of kineta, each at a random instant of a save under a name in
#    use, on one storage folder; every next start deals with what the kill
#    left. Prints the runs, the names lost (the name without a whole data
#    file), the unlabelled files (data files whose bytes no journal line
#    holds) and the unfinished saves left behind.
# Usage: scripts/soak-save.sh [KINETA] [RUNS] [DELAY]
#        (default build/release/bin/kineta, 60 runs, 100 ms)
set -euo pipefail
kineta="${1:-build/release/bin/kineta}"
runs="${2:-60}"
delay="${3:-100}"
[ -x "$kineta" ] || { echo "soak: $kineta not built (make build-run)" >&2; exit 2; }
work=$(mktemp -d /tmp/kineta-soak-save-XXXXXX)
trap 'rm -rf "$work"' EXIT
test_answers='y\n0\n16\n4\n1\n30\n'

# Waits until file $1 holds text $2 (at most 60 s).
wait_for() {
  local tries=0
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -lt 6000 ] || { echo "soak: no \"$2\" in $1" >&2; exit 1; }
    sleep 0.01
  done
}

# ---- 1. real time on a slow medium
mkfifo "$work/in"
KINETA_SYNC_DELAY_MS="$delay" KINETA_ROBOT_REPORT=1 "$kineta" run --storage "$work/slow" \
  < "$work/in" > "$work/slow.out" 2> "$work/slow.err" &
robot=$!
exec 3> "$work/in"
printf "${test_answers}run\n${test_answers}run\nn\n" >&3
exec 3>&-
wait "$robot"
report=$(grep '^OVirtualRobot:' "$work/slow.err" || echo "soak: kineta printed no frame report")
saves=$(grep -c '^kineta: saved ' "$work/slow.err" || true)
echo "syncs ${delay} ms slower, real time, ${saves} saves: ${report#OVirtualRobot: }"

# ---- 2. kill -9 of kineta during saves under a name in use
storage="$work/kill/storage"
data="$storage/KINETA/MW/DATA/P"
journal="$work/kill/storage.journal"
mkdir -p "$work/kill"
printf "${test_answers}run\nn\n" | "$kineta" run --fast --storage "$storage" > /dev/null 2>&1
lost=0 unlabelled=0 unfinished=0 finished=0 rolled=0

inspect() {
  [ "$(wc -l < "$data/run" 2>/dev/null || echo 0)" -eq 256 ] || lost=$((lost + 1))
  unfinished=$((unfinished + $(find "$data" -name '.*.partial' | wc -l)))
  awk -F'\t' '!/^#/ { print $4 }' "$journal" | sort -u > "$work/digests"
  local file digest
  for file in "$data"/*; do
    digest=$(sha256sum "$file" | cut -d' ' -f1)
    grep -qx "$digest" "$work/digests" || unlabelled=$((unlabelled + 1))
  done
}

# Adds up what a start said it finished and rolled back.
count_recovery() {
  local line
  line=$(grep -o '[0-9]* finished, [0-9]* rolled back' "$1" || true)
  [ -n "$line" ] || return 0
  finished=$((finished + ${line%% finished*}))
  line=${line#* finished, }
  rolled=$((rolled + ${line%% rolled*}))
}

for run in $(seq 0 "$runs"); do
  rm -f "$work/kin" "$work/kout" "$work/kerr"
  mkfifo "$work/kin"
  KINETA_SYNC_DELAY_MS=$((delay / 5)) "$kineta" run --fast --storage "$storage" \
    < "$work/kin" > "$work/kout" 2> "$work/kerr" &
  pid=$!
  exec 4> "$work/kin"
  wait_for "$work/kout" "LimbTrainer continue? (y/n) > "
  count_recovery "$work/kerr"
  inspect
  if [ "$run" -eq "$runs" ]; then
    printf 'n\n' >&4
    exec 4>&-
    wait "$pid" || true
    break
  fi
  printf "$test_answers" >&4
  wait_for "$work/kout" "filename > "
  printf 'run\n' >&4
  sleep "0.0$((RANDOM % 10))"
  kill -9 "$pid"
  wait "$pid" 2> /dev/null || true
  exec 4>&-
done
echo "kill -9 of kineta during saves: ${runs} runs, ${lost} names lost, ${unlabelled} unlabelled" \
  "files, ${unfinished} unfinished saves left (${finished} finished and ${rolled} rolled back at" \
  "the next start)"
