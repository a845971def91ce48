#!/bin/sh
# check-readme.sh BUILD_BIN_DIR: fails with a diff when a generated block of
# README.md or of a page in docs/ differs from what its script prints with this
# build. Pictures go to a scratch folder: they are made, not compared.
#
# The pages are rendered side by side, up to KINETA_README_JOBS at once (by
# default as many as there are CPUs to run on, at most 4): each block's script
# works in a scratch folder of its own and its server on a port of its own, so
# only the wall time changes. The diffs come out in the pages' order.
set -eu
cd "$(dirname "$0")/.."
bin=${1:?usage: check-readme.sh BUILD_BIN_DIR}
. scripts/readme-pages.sh
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kineta-readme-check.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
jobs=${KINETA_README_JOBS:-$(nproc 2>/dev/null || echo 1)}
case "$jobs" in
  '' | *[!0-9]* | 0) echo "check-readme: KINETA_README_JOBS must be a whole number above 0" >&2; exit 2 ;;
esac
[ -n "${KINETA_README_JOBS:-}" ] || [ "$jobs" -le 4 ] || jobs=4

# Each page's rendering, its messages and its status, in files named after it.
readme_pages | while IFS= read -r page; do
  mkdir -p "$scratch/pages/$(dirname "$page")"
  printf '%s\n' "$page"
done | xargs -P "$jobs" -I{} sh -c '
  README_DOCS="$2/docs" scripts/render-readme.sh "$1" "$3" > "$2/pages/$1" 2> "$2/pages/$1.err"
  echo $? > "$2/pages/$1.status"' sh {} "$scratch" "$bin"

drifted=""
failed=0
for page in $(readme_pages); do
  cat "$scratch/pages/$page.err" >&2
  if [ "$(cat "$scratch/pages/$page.status" 2>/dev/null)" != 0 ]; then
    echo "check-readme: $page could not be rendered (above)" >&2
    failed=1
    continue
  fi
  diff -u "$page" "$scratch/pages/$page" || drifted="$drifted $page"
done
[ "$failed" = 0 ] || exit 1
if [ -n "$drifted" ]; then
  echo "check-readme: these pages differ from what their examples print now:$drifted;" \
    "run scripts/update-readme.sh" >&2
  exit 1
fi
