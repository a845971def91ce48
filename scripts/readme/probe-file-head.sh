#!/bin/sh
# The first rows of the probe session's data file.
. scripts/readme/common.sh

readme_quiet_session 'RFLEG_J1\n\n\n\nsine\n5\n1,4\nprobe.csv\nn\n' run --fast probe
echo '```'
echo '$ head -4 storage/KINETA/MW/DATA/P/probe.csv'
head -4 storage/KINETA/MW/DATA/P/probe.csv
echo '```'
