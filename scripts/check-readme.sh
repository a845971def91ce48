#!/bin/sh
# check-readme.sh BUILD_BIN_DIR: fails with a diff when a generated block of
# README.md differs from what its script prints with this build. Pictures go
# to a scratch folder: they are made, not compared.
set -eu
cd "$(dirname "$0")/.."
bin=${1:?usage: check-readme.sh BUILD_BIN_DIR}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kineta-readme-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
README_DOCS="$scratch/docs" scripts/render-readme.sh README.md "$bin" > "$scratch/README.md"
if ! diff -u README.md "$scratch/README.md"; then
  echo "check-readme: README.md differs from what its examples print now;" \
    "run scripts/update-readme.sh" >&2
  exit 1
fi
