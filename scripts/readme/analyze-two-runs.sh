#!/bin/sh
# The README's analyze example: two 30° steps of one joint, P 16 and P 64.
. scripts/readme/common.sh

readme_two_runs
files="storage/KINETA/MW/DATA/P/p16 storage/KINETA/MW/DATA/P/p64"
echo '```'
echo "\$ kineta analyze $files"
# shellcheck disable=SC2086
"$KINETA" analyze $files
echo "\$ kineta plot $files -o steps.png"
# shellcheck disable=SC2086
"$KINETA" plot $files -o steps.png 2>&1
echo '```'
