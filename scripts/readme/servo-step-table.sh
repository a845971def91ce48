#!/bin/sh
# The README's table of the simulated servo's 10° steps, measured on the model
# as it is in sim/ by servo_step_table (built beside kineta).
. scripts/readme/common.sh

"$readme_bin/servo_step_table" --step 10 \
  "16/4/1:first and third leg joints" --joint 4 "10/4/1:second leg joint" --joint 3 \
  "64/4/1:four times P" \
  "16/4/0:no D" "16/0/1:no I"
