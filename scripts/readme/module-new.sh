#!/bin/sh
# docs/writing-a-module.md: the template made with the installed kineta.
. scripts/readme/common.sh
. "$readme_repo/scripts/readme/module-kit.sh"

echo '```'
echo '$ export PATH=$HOME/kineta-kit/bin:$PATH'
echo '$ cd ~/modules'
kit_show kineta new-module hello
kit_show ls hello
echo '```'
