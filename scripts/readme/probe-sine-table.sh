#!/bin/sh
# kineta probe's sine dwells on RFLEG_J1 with its default gains: the table and
# the summary. Fast mode makes it exact.
. scripts/readme/common.sh

echo '```'
echo '$ kineta probe --joint RFLEG_J1 --sine 1,2,4,8,12 --amplitude 2'
"$KINETA" probe --joint RFLEG_J1 --sine 1,2,4,8,12 --amplitude 2 2>&1 | readme_paths
echo '```'
