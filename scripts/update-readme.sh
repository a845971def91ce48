#!/bin/sh
# update-readme.sh [BUILD_BIN_DIR]: regenerates every command-and-output block
# of README.md and of the manual's pages in docs/, and the pictures in docs/,
# from the build in BUILD_BIN_DIR (default build/release/bin, the build of
# `make run`).
set -eu
cd "$(dirname "$0")/.."
bin=${1:-build/release/bin}
. scripts/readme-pages.sh
new=""
trap 'rm -f "$new"' EXIT
for page in $(readme_pages); do
  new=$(mktemp "$page.XXXXXX")
  README_DOCS=docs scripts/render-readme.sh "$page" "$bin" > "$new"
  if cmp -s "$new" "$page"; then
    rm -f "$new"
    echo "update-readme: $page is up to date"
  else
    # Written over in place, so the page keeps its mode.
    cat "$new" > "$page"
    rm -f "$new"
    echo "update-readme: $page regenerated"
  fi
  new=""
done
