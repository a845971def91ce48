#!/bin/sh
# What kineta tells the operator on stderr: a target beyond the joint's range,
# and a file name used a second time (the earlier run is kept).
. scripts/readme/common.sh

echo '```'
echo '$ make run'
readme_session 'y\n1\n16\n4\n1\n-30\nstep\ny\n1\n16\n4\n1\n20\nstep\nn\n' run --fast
echo '$'
echo '```'
