#!/bin/sh
# The body's model as kineta robot --mjcf prints it, its start and a leg
# written standing with each joint's ref its commanded stand angle, and a body that cannot
# stand: one line naming the key and the reason, status 2, nothing started.
. scripts/readme/common.sh

printf '[servo]\nstall_torque = 0.05\n' > weak.toml
echo '```'
echo '$ kineta robot --mjcf | head -n 12'
"$KINETA" robot --mjcf | head -n 12
echo "\$ kineta robot --mjcf | sed -n '/RFLEG_upper/,/RFLEG_J3/p'"
"$KINETA" robot --mjcf | sed -n '/RFLEG_upper/,/RFLEG_J3/p'
echo "\$ printf '[servo]\\\\nstall_torque = 0.05\\\\n' > weak.toml"
echo '$ kineta run --physics body --robot weak.toml; echo "status $?"'
status=0
"$KINETA" run --physics body --robot weak.toml 2>&1 || status=$?
echo "status $status"
echo '```'
