#!/bin/sh
# A short probe session: RFLEG_J1 with its default gains, a 5 deg sine at 1
# and 4 Hz, saved as probe.csv. Fast mode makes it exact.
. scripts/readme/common.sh

echo '```'
echo '$ kineta run --fast probe'
readme_session 'RFLEG_J1\n\n\n\nsine\n5\n1,4\nprobe.csv\nn\n' run --fast probe
echo '$'
echo '```'
