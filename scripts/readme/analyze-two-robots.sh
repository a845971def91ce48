#!/bin/sh
# Two runs of the same gains on two robots: the built-in one and a heavier
# description; analyze names each run's robot below its table.
. scripts/readme/common.sh

printf '[servo]\ninertia = 0.003  # kg·m²\n' > heavy.toml
readme_quiet_session 'y\n0\n16\n4\n1\n30\nbuiltin\nn\n' run --fast
readme_quiet_session 'y\n0\n16\n4\n1\n30\nheavy\nn\n' run --fast --robot heavy.toml
echo '```'
echo '$ kineta analyze storage/KINETA/MW/DATA/P/builtin storage/KINETA/MW/DATA/P/heavy'
"$KINETA" analyze storage/KINETA/MW/DATA/P/builtin storage/KINETA/MW/DATA/P/heavy | readme_paths
echo '```'
