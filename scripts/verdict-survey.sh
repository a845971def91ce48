#!/bin/sh
# verdict-survey.sh [KINETA] [SEEDS]: sweeps every leg joint over a spread of
# gains (steady ones, slow ones, ones that overshoot, hunt or buzz) and
# targets on noisy robots, then reads each data file's final window itself and
# counts the files that analyze calls settled while their angle swings there
# by more than a settled run may (4 encoder counts, 0.352 deg peak to peak),
# which should be none, and those that swing by more than the hunting
# amplitude (3 counts, 0.264 deg): a settled one may only if its swing does
# not repeat. It prints the verdicts, both counts and the widest swing of a
# settled file, and exits 1 when the first count is not 0.
#   KINETA  the kineta binary (default build/release/bin/kineta)
#   SEEDS   the encoder noise seeds, space-separated (default "1 2")
set -eu
kineta=${1:-build/release/bin/kineta}
seeds=${2:-1 2}
work=$(mktemp -d "${TMPDIR:-/tmp}/kineta-survey.XXXXXX")
trap '[ -n "${SURVEY_KEEP:-}" ] || rm -rf "$work"' EXIT
joints="RFLEG_J1 RFLEG_J2 RFLEG_J3 LFLEG_J1 LFLEG_J2 LFLEG_J3 RRLEG_J1 RRLEG_J2 RRLEG_J3 LRLEG_J1 LRLEG_J2 LRLEG_J3"
for seed in $seeds; do
  for joint in $joints; do
    keep="$work/$joint-$seed"
    "$kineta" sweep --joint "$joint" --p 4,8,12,16,24,32,64 --i 0,4 --d 0,1,2,4 \
      --target -10,33,60 --seed "$seed" --jobs "${JOBS:-4}" --keep "$keep" \
      --format csv > "$keep.csv" 2> "$keep.log"
  done
done
# file,verdict from every sweep's csv; the swing from the file itself: peak
# to peak of the measured angle over its last 64 frames about their
# least-squares line (a steady creep is not a swing).
for csv in "$work"/*.csv; do
  keep=${csv%.csv}
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "verdict") v = i; next }
           { verdict = $v; gsub(/ /, "_", verdict); print $1, verdict }' "$csv" |
  while read -r file verdict; do
    swing=$(tail -n 64 "$keep/KINETA/MW/DATA/P/$file" | awk '
      { y[NR] = $1; sx += NR; sy += $1; sxx += NR * NR; sxy += NR * $1 }
      END {
        slope = (NR * sxy - sx * sy) / (NR * sxx - sx * sx)
        base = (sy - slope * sx) / NR
        for (n = 1; n <= NR; n++) {
          r = y[n] - base - slope * n
          if (n == 1 || r < lo) lo = r
          if (n == 1 || r > hi) hi = r
        }
        printf "%.6f", hi - lo
      }')
    echo "$file $verdict $swing"
  done
done > "$work/survey"
awk '{ count[$2]++; total++ }
     $2 == "settled" && $3 > 0.2637 { hunting_wide++ }
     $2 == "settled" && $3 > 0.3516 { too_wide++ }
     $2 == "settled" && $3 > widest { widest = $3; widest_file = $1 }
     END {
       printf "%d runs:", total
       for (v in count) printf " %s %d,", v, count[v]
       printf "\nsettled with a final-window swing above 0.352 deg (4 counts): %d\n", too_wide
       printf "settled with a swing above 0.264 deg (3 counts; it does not repeat): %d\n", hunting_wide
       printf "widest final-window swing of a settled run: %.3f deg (%s)\n", widest, widest_file
       exit (too_wide > 0)
     }' "$work/survey"
