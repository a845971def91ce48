#!/bin/bash
# A real-time session of 60 s on the tuning tool: four tests in the first
# seconds, then the robot idle at the prompt until the end. Prints the frames
# that ran a frame period or more after their deadline, the latest frame, and
# the CPU kineta and its modules used while idle (the last 30 s).
# Usage: scripts/soak-realtime.sh [KINETA] (default build/release/bin/kineta)
set -euo pipefail
kineta="${1:-build/release/bin/kineta}"
[ -x "$kineta" ] || { echo "soak: $kineta not built (make build-run)" >&2; exit 2; }
work=$(mktemp -d /tmp/kineta-soak-XXXXXX)
trap 'rm -rf "$work"' EXIT
ticks=$(getconf CLK_TCK)

# utime + stime of a process and its children, in clock ticks.
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    total=$((total + $(sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
  done
  echo "$total"
}

mkfifo "$work/in"
KINETA_ROBOT_REPORT=1 "$kineta" run --storage "$work/storage" < "$work/in" > "$work/out" 2> "$work/err" &
robot=$!
exec 3> "$work/in"
for test in 1 2 3 4; do printf 'y\n0\n16\n4\n1\n30\nsoak%d\n' "$test" >&3; done
sleep 30
processes=("$robot" $(pgrep -P "$robot" || true))
before=$(cpu_ticks "${processes[@]}")
sleep 30
after=$(cpu_ticks "${processes[@]}")
printf 'n\n' >&3
exec 3>&-
wait "$robot"
report=$(grep '^OVirtualRobot:' "$work/err" || true)
echo "${report:-soak: kineta printed no frame report}"
awk -v used=$((after - before)) -v hz="$ticks" \
  'BEGIN { printf "idle CPU of kineta and its modules over 30 s: %.2f %%\n", 100 * used / hz / 30 }'
