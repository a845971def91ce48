#!/bin/sh
# The tour's scripted sessions: menu joint 0 stepped to 30° with P 16 and with
# P 64, each in a session of its own, so both start from the same posture. The
# dialogue goes to /dev/null: what is left is kineta's own lines.
. scripts/readme/common.sh

echo '```'
for p in 16 64; do
  answers="y\\n0\\n$p\\n4\\n1\\n30\\np$p\\nn\\n"
  printf '%s\n' "\$ printf '$answers' | kineta run --fast > /dev/null"
  # shellcheck disable=SC2059
  printf "$answers" | "$KINETA" run --fast 2>&1 > /dev/null | readme_paths
done
echo '```'
