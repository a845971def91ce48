#!/bin/sh
# docs/writing-a-module.md: the template run in real time with the workbench
# open. The page's port is the one it would have with --web 8080.
. scripts/readme/common.sh
. "$readme_repo/scripts/readme/module-kit.sh"

kit_quietly kineta new-module hello
cd hello
kit_quietly cmake -S . -B build -DCMAKE_PREFIX_PATH="$kit_prefix"
kit_quietly cmake --build build
echo '```'
echo '$ kineta run --web 8080 ./build/hello'
kineta run --web 0 ./build/hello > "$readme_scratch/.web" 2>&1 ||
  { cat "$readme_scratch/.web" >&2; echo "$0: the real-time run failed" >&2; exit 1; }
sed "s|^kineta: web page at http://127.0.0.1:[0-9]*/?token=[0-9a-f]*\$|kineta: web page at http://127.0.0.1:8080/?token=$(readme_token_text)|" \
  "$readme_scratch/.web" | kit_paths
echo '```'
