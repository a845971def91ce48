#!/bin/sh
# A relay test of RFLEG_J1 on P alone, and the gains the two rules suggest.
. scripts/readme/common.sh

echo '```'
echo '$ kineta probe --joint RFLEG_J1 --p 16 --i 0 --d 0 --relay 2'
"$KINETA" probe --joint RFLEG_J1 --p 16 --i 0 --d 0 --relay 2 2>&1 | readme_paths
echo '```'
