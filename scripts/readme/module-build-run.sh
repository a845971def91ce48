#!/bin/sh
# docs/writing-a-module.md: the template built out of the tree against the
# installed kit alone, and run in virtual time.
. scripts/readme/common.sh
. "$readme_repo/scripts/readme/module-kit.sh"

kit_quietly kineta new-module hello
cd hello
echo '```'
echo '$ cd hello'
kit_show cmake -S . -B build -DCMAKE_PREFIX_PATH="$kit_prefix" --log-level=NOTICE
kit_show cmake --build build
kit_show kineta run --fast ./build/hello
echo '```'
