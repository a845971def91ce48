#!/bin/sh
# The same 10° steps as servo-step-table.sh, on the clean servo (every effect off).
. scripts/readme/common.sh

"$readme_bin/servo_step_table" --step 10 --clean \
  "16/4/1:first and third leg joints" --joint 4 "10/4/1:second leg joint" --joint 3 \
  "64/4/1:four times P" \
  "16/4/0:no D" "16/0/1:no I"
