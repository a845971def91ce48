#!/bin/sh
# The tour's analysis: the two runs of tour-sessions.sh, by the names their
# saved lines give, measured and plotted.
. scripts/readme/common.sh

readme_two_runs
echo '```'
echo '$ kineta analyze p16 p64'
"$KINETA" analyze p16 p64
echo '$ kineta plot p16 p64 -o steps.png'
"$KINETA" plot p16 p64 -o steps.png 2>&1
echo '```'
