#!/bin/sh
# The tour's workbench: `kineta serve` over the storage folder of the tour's
# two runs, as it starts.
. scripts/readme/common.sh

readme_two_runs
readme_serve
echo '```'
echo '$ kineta serve'
readme_serve_lines
echo '```'
