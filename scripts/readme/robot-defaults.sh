#!/bin/sh
# The built-in robot description, every constant of the simulated servos.
. scripts/readme/common.sh

echo '```'
echo '$ kineta robot --defaults'
"$KINETA" robot --defaults
echo '```'
