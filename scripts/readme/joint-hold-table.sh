#!/bin/sh
# The manual's table of how still the head and tail hold at their default
# gains, over seeds 1 to 10, by joint_hold_table (built beside kineta).
. scripts/readme/common.sh

"$readme_bin/joint_hold_table"
