#!/bin/sh
# What a bad robot description gets: one line, status 2, nothing started.
. scripts/readme/common.sh

printf '[leg]\nupper_mass = 0.06\nlower_mass = -0.04\n' > light.toml
echo '```'
echo '$ kineta run --robot light.toml; echo "status $?"'
status=0
"$KINETA" run --robot light.toml 2>&1 || status=$?
echo "status $status"
echo '```'
