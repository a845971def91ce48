#!/bin/sh
# api-reference.sh OUT [DOXYGEN]: the kit's API reference in OUT/html, made as
# docs/reference/Doxyfile says from the source root, failing on a warning of
# Doxygen's. Its inputs are filtered first, in one run, for
# scripts/doxygen-filtered.sh to hand to Doxygen.
set -eu
out=${1:?usage: api-reference.sh OUT [DOXYGEN]}
doxygen=${2:-doxygen}
cd "$(dirname "$0")/.."
filtered=$(mktemp -d "${TMPDIR:-/tmp}/kineta-filtered.XXXXXX")
trap 'rm -rf "$filtered"' EXIT
# shellcheck disable=SC2046  # the Doxyfile's inputs, one word each
python3 scripts/doxygen-filter.py --tree "$filtered" $(sed -n 's/^INPUT *= *//p' docs/reference/Doxyfile)
KINETA_DOCS_FILTERED="$filtered" KINETA_DOCS_OUT="$out" KINETA_DOCS_WARN_AS_ERROR=FAIL_ON_WARNINGS \
  "$doxygen" docs/reference/Doxyfile
