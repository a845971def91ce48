#!/bin/sh
# update-readme.sh [BUILD_BIN_DIR]: regenerates every command-and-output block
# of README.md and the pictures in docs/ from the build in BUILD_BIN_DIR
# (default build/release/bin, the build of `make run`).
set -eu
cd "$(dirname "$0")/.."
bin=${1:-build/release/bin}
new=$(mktemp README.md.XXXXXX)
trap 'rm -f "$new"' EXIT
README_DOCS=docs scripts/render-readme.sh README.md "$bin" > "$new"
if cmp -s "$new" README.md; then
  echo "update-readme: README.md is up to date"
else
  mv "$new" README.md
  echo "update-readme: README.md regenerated"
fi
