#!/bin/sh
# The same 10° steps as servo-step-table.sh, on the clean servo (every effect off).
. scripts/readme/common.sh

"$readme_bin/servo_step_table" --step 10 --clean \
  "16/4/1:first and third leg joints" "10/4/1:second leg joint" "64/4/1:four times P" \
  "16/4/0:no D" "16/0/1:no I"
