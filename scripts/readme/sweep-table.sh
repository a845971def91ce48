#!/bin/sh
# A small sweep: four sessions, P and D of the first right front leg joint.
. scripts/readme/common.sh

echo '```'
echo '$ kineta sweep --joint RFLEG_J1 --p 16,64 --d 1,4 --target 30'
"$KINETA" sweep --joint RFLEG_J1 --p 16,64 --d 1,4 --target 30 --jobs 2
echo '```'
