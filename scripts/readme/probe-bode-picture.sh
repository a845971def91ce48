#!/bin/sh
# The Bode plot of the manual: chirps of RFLEG_J1 at three P words, kept,
# then drawn together: docs/probe-bode.png.
. scripts/readme/common.sh

for p in 4 8 16; do
  "$KINETA" probe --joint RFLEG_J1 --p "$p" --chirp 0.5:15 --duration 30 --amplitude 1 \
    --keep kept > /dev/null 2>&1
done
mkdir -p "$readme_docs"
"$KINETA" plot kept/KINETA/MW/DATA/P/RFLEG_J1_chirp_p4_i4_d1.csv \
  kept/KINETA/MW/DATA/P/RFLEG_J1_chirp_p8_i4_d1.csv \
  kept/KINETA/MW/DATA/P/RFLEG_J1_chirp_p16_i4_d1.csv \
  -o "$readme_docs/probe-bode.png" 2> /dev/null
echo "![Chirps of RFLEG_J1, 1° from 0.5 to 15 Hz, at P 4, 8 and 16]($(readme_picture probe-bode.png))"
