#!/bin/sh
# Usage: scripts/logged.sh LOG FAILURE-LINE COMMAND [ARGUMENT...]
# Runs one step of a build with all its output in LOG: nothing shows when the
# step works; when it fails, the whole log is printed, then FAILURE-LINE.
log="$1"
failure="$2"
shift 2
mkdir -p "$(dirname "$log")"
if "$@" > "$log" 2>&1; then
  exit 0
fi
cat "$log"
echo "$failure" >&2
exit 1
