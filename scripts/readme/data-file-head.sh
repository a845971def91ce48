#!/bin/sh
# The first lines of the first session's data file.
. scripts/readme/common.sh

readme_quiet_session 'y\n0\n16\n4\n1\n30\nstep30\nn\n' run --fast
echo '```'
echo '$ head -3 storage/KINETA/MW/DATA/P/step30'
head -3 storage/KINETA/MW/DATA/P/step30
echo '```'
