#!/bin/sh
# The analysis manual's table of each metric's resolution: frames of the
# simulated servo's encoder against its true angle every 1 ms, measured by
# metric_resolution_table (built beside kineta).
. scripts/readme/common.sh

"$readme_bin/metric_resolution_table"
