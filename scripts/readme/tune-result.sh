#!/bin/sh
# A gain search over two targets with a small budget, and its overlay plot.
# Fast sessions and a search without randomness make it the same every run.
. scripts/readme/common.sh

mkdir -p "$readme_docs"
echo '```'
echo '$ kineta tune --joint RFLEG_J1 --targets 10,40 --max-overshoot 4 --max-settling 200 --max-saturated 20 --budget 30 -o tune.png'
"$KINETA" tune --joint RFLEG_J1 --targets 10,40 --max-overshoot 4 --max-settling 200 --max-saturated 20 \
  --budget 30 --jobs 4 -o "$readme_docs/tune-overlay.png" 2> "$readme_scratch/.tune.log" ||
  { cat "$readme_scratch/.tune.log" >&2; exit 1; }
echo '```'
