#!/bin/sh
# docs/writing-a-module.md: two modules on a channel of their own, joined by
# the connection table the channel template writes.
. scripts/readme/common.sh
. "$readme_repo/scripts/readme/module-kit.sh"

echo '```'
kit_show kineta new-module --template channel talk
cd talk
echo '$ cd talk'
kit_show cat connections.txt
kit_show cmake -S . -B build -DCMAKE_PREFIX_PATH="$kit_prefix" --log-level=NOTICE
kit_show cmake --build build
kit_show kineta run --fast --connect connections.txt ./build/talk_sender ./build/talk_receiver
echo '```'
