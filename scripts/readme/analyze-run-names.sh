#!/bin/sh
# Runs named as their saved lines name them, found in the storage folder; a
# name that is in neither place.
. scripts/readme/common.sh

readme_two_runs
echo '```'
printf '%s\n' '$ kineta analyze p16 p17; echo "status $?"'
status=0
"$KINETA" analyze p16 p17 2>&1 || status=$?
echo "status $status"
echo '```'
