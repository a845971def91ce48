#!/bin/sh
# A sweep through GNU parallel; one line's results lost as if its task never
# ran; --collect names it, --resume runs it alone.
. scripts/readme/common.sh

sweep="sweep --joint RFLEG_J1 --p 16,64 --target 10,40"
echo '```'
echo "\$ kineta $sweep --engine parallel --jobs 4 --keep batch"
# shellcheck disable=SC2086
"$KINETA" $sweep --engine parallel --jobs 4 --keep batch 2>&1 | readme_paths
echo '$ ls batch | grep -v "^p"'
ls batch | grep -v "^p"
echo '$ ls -d batch/p16_i4_d1_t40*'
ls -d batch/p16_i4_d1_t40*
echo '$ rm -r batch/p16_i4_d1_t40*    # as if its task had never run'
rm -r batch/p16_i4_d1_t40*
echo '$ kineta sweep --collect batch'
"$KINETA" sweep --collect batch 2>&1 | readme_paths || true
echo '$ kineta sweep --resume batch --engine parallel'
"$KINETA" sweep --resume batch --engine parallel --jobs 4 2>&1 | readme_paths
echo '```'
