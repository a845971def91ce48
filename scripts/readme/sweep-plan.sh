#!/bin/sh
# A sweep as a plan, run by GNU parallel, then collected.
. scripts/readme/common.sh

# The plan names kineta by its absolute path: show the one `make run` builds.
readme_plan_paths() {
  sed "s|$readme_bin|$readme_home/build/release/bin|g" | readme_paths
}

echo '```'
echo '$ kineta sweep --joint RFLEG_J1 --p 16,64 --target 10,40 --plan > plan.txt'
"$KINETA" sweep --joint RFLEG_J1 --p 16,64 --target 10,40 --plan > plan.txt
echo '$ cat plan.txt'
readme_plan_paths < plan.txt
# -k keeps each job's lines in plan order, so the output is the same every run.
echo '$ parallel -k < plan.txt'
parallel --will-cite -k --halt now,fail=1 < plan.txt 2>&1 | readme_paths
echo '$ kineta sweep --collect sweep'
"$KINETA" sweep --collect sweep
echo '```'
