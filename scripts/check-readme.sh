#!/bin/sh
# check-readme.sh BUILD_BIN_DIR: fails with a diff when a generated block of
# README.md or of a page in docs/ differs from what its script prints with this
# build. Pictures go to a scratch folder: they are made, not compared.
set -eu
cd "$(dirname "$0")/.."
bin=${1:?usage: check-readme.sh BUILD_BIN_DIR}
. scripts/readme-pages.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kineta-readme-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
drifted=""
for page in $(readme_pages); do
  mkdir -p "$scratch/pages/$(dirname "$page")"
  README_DOCS="$scratch/docs" scripts/render-readme.sh "$page" "$bin" > "$scratch/pages/$page"
  diff -u "$page" "$scratch/pages/$page" || drifted="$drifted $page"
done
if [ -n "$drifted" ]; then
  echo "check-readme: these pages differ from what their examples print now:$drifted;" \
    "run scripts/update-readme.sh" >&2
  exit 1
fi
