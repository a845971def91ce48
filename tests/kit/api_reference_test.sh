#!/bin/sh
# api_reference_test.sh DOXYGEN: the reference `make docs` writes, from the
# source root: no warning of Doxygen's (a comment it misreads fails the test),
# and each class page opens with its header's first paragraph, the class's
# description, even where a header declares other classes before its own.
set -eu
doxygen=${1:?usage: api_reference_test.sh DOXYGEN}
cd "$(dirname "$0")/../.."
out=$(mktemp -d "${TMPDIR:-/tmp}/kineta-reference.XXXXXX")
trap 'rm -rf "$out"' EXIT
sh scripts/api-reference.sh "$out" "$doxygen" ||
  { echo "api_reference_test: Doxygen warned (above)" >&2; exit 1; }
failed=0
# page                 words of its header's first sentence
while read -r page words; do
  tr '\n' ' ' < "$out/html/$page.html" | sed 's/<[^>]*>//g' |
    grep -q "Detailed Description *$words" ||
    { echo "api_reference_test: $page.html does not open with \"$words\"" >&2; failed=1; }
done << 'TABLE'
classOObject OObject: the base of a module's one object
classOSubject OSubject: the sending end of a data channel
classOObserver OObserver: the receiving end of a data channel
classRCRegion One object's counted handle on one unit of shared memory
TABLE
exit $failed
