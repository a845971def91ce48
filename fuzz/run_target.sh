#!/bin/sh
# Usage: run_target.sh FUZZER SEED_DIR SCRATCH_DIR SECONDS
# Runs a libFuzzer target over its committed seeds for SECONDS seconds. New
# inputs go to the scratch folder only, so the committed corpus stays as it is;
# a finding is written into SCRATCH_DIR.findings and fails the run. The last
# line of SCRATCH_DIR.summary says how many inputs ran.
set -u
fuzzer="$1"; seeds="$2"; scratch="$3"; seconds="$4"
name=$(basename "$fuzzer")
mkdir -p "$scratch" "$scratch.findings"
log="$scratch.log"
# Each seed once and whole first: the campaign below cuts its inputs to the
# length it settles on, and a seed that found a fault must still reach the
# target as it was.
"$fuzzer" -artifact_prefix="$scratch.findings/" "$seeds"/* > "$log.seeds" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  tail -40 "$log.seeds"
  echo "$name: FINDING in a seed (inputs in $scratch.findings)" | tee "$scratch.summary"
  exit 1
fi
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$scratch.findings/" "$scratch" "$seeds" > "$log" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [ "$status" -ne 0 ]; then
  tail -40 "$log"
  echo "$name: FINDING after ${runs:-?} executions (inputs in $scratch.findings)" | tee "$scratch.summary"
  exit 1
fi
echo "$name: ${runs:-?} executions in ${seconds} s, no finding" | tee "$scratch.summary"
