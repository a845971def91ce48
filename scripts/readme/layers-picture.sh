#!/bin/sh
# The layers of the source tree, drawn from the table the layering check holds,
# so that the picture and the check cannot part.
set -eu

echo '```'
echo '$ scripts/check-layers.py --picture'
python3 scripts/check-layers.py --picture
echo '```'
