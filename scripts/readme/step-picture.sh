#!/bin/sh
# The picture of the analyze example's two runs: docs/step-response.png.
. scripts/readme/common.sh

readme_two_runs
mkdir -p "$readme_docs"
"$KINETA" plot storage/KINETA/MW/DATA/P/p16 storage/KINETA/MW/DATA/P/p64 \
  -o "$readme_docs/step-response.png" 2> /dev/null
echo "![Two 30° steps of RFLEG_J1 (menu 0), P 16 and P 64]($(readme_picture step-response.png))"
