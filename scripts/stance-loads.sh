#!/bin/sh
# stance-loads.sh [BIN_DIR] [SEEDS]: what a stance knee holds in the tuning
# tool's own step test, standing (--physics body) against the same test on the
# rig (--physics rig), measured: for each knee a scripted fast session of
# limb_trainer steps it 10 degrees from the stance its second posture gives
# (front knees 30 -> 20, rear knees 122 -> 112) at its default words, and
# kineta analyze reads the holding torque from the run's journal. Seeds 1 to
# SEEDS (default 3), each a robot of its own; it prints the range over the
# seeds (lowest to highest) of each figure. BIN_DIR defaults to
# build/release/bin, the build of `make run`.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
bin=${1:-build/release/bin}
seeds=${2:-3}
case "$bin" in /*) ;; *) bin="$repo/$bin" ;; esac
kineta="$bin/kineta"
[ -x "$kineta" ] || { echo "stance-loads: no $kineta (make run builds it)" >&2; exit 1; }

scratch=$(mktemp -d /tmp/kineta-stance.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM

# holding MENU TARGET PHYSICS SEED: the knee's holding torque's magnitude, N·m
holding() {
  storage="$scratch/$1-$3-$4"
  printf 'y\n%s\n16\n4\n1\n%s\nrun\nn\n' "$1" "$2" |
    "$kineta" run --fast --physics "$3" --seed "$4" --storage "$storage" > /dev/null 2>&1
  "$kineta" analyze --format csv "$storage/KINETA/MW/DATA/P/run" | awk -F, '
    NR == 1 { for (i = 1; i <= NF; i++) if ($i == "holding_nm") column = i }
    NR == 2 { value = $column; if (value < 0) value = -value; print value }'
}

# range FILE: "lowest-highest" of the numbers in FILE, one a line
range() {
  sort -g "$1" | awk -v digits="$2" '
    NR == 1 { low = $1 } { high = $1 }
    END { format = "%." digits "f"; printf format "–" format "\n", low, high }'
}

printf '%-9s %-12s %-16s %-16s %s\n' knee step "body N·m" "rig N·m" "body ÷ rig"
for knee in "2 RFLEG_J3 30 20" "5 LFLEG_J3 30 20" "8 RRLEG_J3 122 112" "11 LRLEG_J3 122 112"; do
  set -- $knee
  : > "$scratch/body" && : > "$scratch/rig" && : > "$scratch/ratio"
  seed=1
  while [ "$seed" -le "$seeds" ]; do
    standing=$(holding "$1" "$4" body "$seed")
    onRig=$(holding "$1" "$4" rig "$seed")
    echo "$standing" >> "$scratch/body"
    echo "$onRig" >> "$scratch/rig"
    awk -v a="$standing" -v b="$onRig" 'BEGIN { print a / b }' >> "$scratch/ratio"
    seed=$((seed + 1))
  done
  printf '%-9s %-12s %-16s %-16s %s\n' "$2" "$3 -> $4" "$(range "$scratch/body" 3)" \
    "$(range "$scratch/rig" 3)" "$(range "$scratch/ratio" 1)"
done
