#!/bin/sh
# Doxygen's input filter: FILE as scripts/doxygen-filter.py makes it. Doxygen
# starts its filter for every header it reads, some of them twice, and a
# Python start costs more than the rest of the run; so scripts/api-reference.sh
# filters them all in one run into KINETA_DOCS_FILTERED (at their absolute
# paths), and this hands out the copy. Without a copy the file is filtered here.
filtered="${KINETA_DOCS_FILTERED:-}$1"
if [ -n "${KINETA_DOCS_FILTERED:-}" ] && [ -f "$filtered" ]; then
  exec cat "$filtered"
fi
exec python3 "$(dirname "$0")/doxygen-filter.py" "$1"
