#!/bin/sh
# default-gain-steps.sh [KINETA]: steps every leg joint at its default gains,
# through the tuning dialogue as an operator would (kineta sweep), over seeds
# 1 to 10, and prints the worst case of each class of step:
#   10° to 60° steps: overshoot at most 5 %, settled within 200 ms
#   3° steps:         overshoot at most 10 %
# A step's size is measured from where the joint stood when the step came (a
# leg sags a little while its gains are off between tests), so targets sit
# about 3, 10, 30 and 60 degrees from the joint's place in the tool's posture.
# KINETA defaults to the build of `make run`; ROBOT=FILE steps that robot
# description instead of the built-in one; KEEP=DIR keeps the csv of every
# sweep there. Exits 1 when a limit is broken.
set -eu
cd "$(dirname "$0")/.."
kineta=${1:-build/release/bin/kineta}
[ -x "$kineta" ] || { echo "$0: $kineta is not an executable (make run builds it)" >&2; exit 2; }
case "$kineta" in /*) ;; *) kineta="$(pwd)/$kineta" ;; esac
work=${KEEP:-$(mktemp -d "${TMPDIR:-/tmp}/default-gain-steps.XXXXXX")}
mkdir -p "$work"
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
robot=
if [ -n "${ROBOT:-}" ]; then
  case "$ROBOT" in /*) robot=$ROBOT ;; *) robot="$(pwd)/$ROBOT" ;; esac
fi

# Targets by joint, around the posture the tool holds before a test
# (first legs at 59/0/30 degrees, rear legs at -119/4/122; where they sag
# to while limp: about 61.6/3.8/30 and -119.1/6.9/118.1).
targets() {
  case "$1" in
    RFLEG_J1 | LFLEG_J1) echo 65,58,72,52,92,32,121,2 ;;
    RFLEG_J2 | LFLEG_J2) echo 7,1,14,-7,34,64 ;;
    RFLEG_J3 | LFLEG_J3) echo 33,27,40,20,60,0,90,-30 ;;
    RRLEG_J1 | LRLEG_J1) echo -116,-122,-109,-129,-89,-59 ;;
    RRLEG_J2 | LRLEG_J2) echo 10,4,17,-4,37,67 ;;
    RRLEG_J3 | LRLEG_J3) echo 121,115,108,128,88,58 ;;
  esac
}

joints="RFLEG_J1 RFLEG_J2 RFLEG_J3 LFLEG_J1 LFLEG_J2 LFLEG_J3 RRLEG_J1 RRLEG_J2 RRLEG_J3 LRLEG_J1 LRLEG_J2 LRLEG_J3"
for seed in 1 2 3 4 5 6 7 8 9 10; do
  for joint in $joints; do
    (cd "$work" && "$kineta" sweep --joint "$joint" --target "$(targets "$joint")" \
      --seed "$seed" ${robot:+--robot "$robot"} --jobs "${JOBS:-4}" --format csv \
      > "$joint.$seed.csv")
  done
done

# The columns by their names in each csv's header, so a column added to
# analyze's output moves nothing here.
for f in "$work"/*.csv; do
  seed=${f%.csv}
  seed=${seed##*.}
  awk -F, -v seed="$seed" 'NR == 1 { if (!header++) print "seed," $0; next } { print seed "," $0 }' \
    header=0 "$f"
done | awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
  $1 == "seed" { next }
  {
    step = $col["target_deg"] - $col["start_deg"]
    if (step < 0) step = -step
    where = sprintf("%s seed %s, %.2f° to %.0f° (%.1f°)", $col["joint"], $1, $col["start_deg"],
                    $col["target_deg"], step)
    overshoot = $col["overshoot_pct"] + 0
    if (step >= 9.5 && step <= 60.5) {
      large++
      settled = $col["verdict"] == "settled"
      if (!settled) unsettled++
      if (overshoot > worstOs) { worstOs = overshoot; worstOsAt = where }
      settling = settled ? $col["settling_ms"] + 0 : 1e9
      if (settling > worstSt) { worstSt = settling; worstStAt = where " " $col["verdict"] }
    } else if (step >= 2 && step <= 4) {
      small++
      if (overshoot > worstSmall) { worstSmall = overshoot; worstSmallAt = where }
    }
  }
  END {
    printf "10° to 60° steps: %d, worst overshoot %.1f %% (%s)\n", large, worstOs, worstOsAt
    if (worstSt >= 1e9) printf "  not settled: %d of them, first %s\n", unsettled, worstStAt
    else printf "  worst settling %.1f ms (%s)\n", worstSt, worstStAt
    printf "3° steps: %d, worst overshoot %.1f %% (%s)\n", small, worstSmall, worstSmallAt
    broken = worstOs > 5 || worstSt > 200 || worstSmall > 10
    print broken ? "limits: broken" : "limits: held (5 %, 200 ms; 10 % on 3° steps)"
    exit broken
  }'
