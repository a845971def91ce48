/*
 * Supplies the shell script of the batch tasks as one raw string, which reaches its file byte for
 * byte.
 */
#include "tuning/batch_task_script.h"

namespace tools {

std::string TaskScript() {
  return R"(#!/bin/sh
# Written by kineta: runs lines of a batch's queue file. Usage:
#   sh kineta-task.sh QUEUE BUNDLE [TASK]
# TASK (from 0; $SLURM_ARRAY_TASK_ID when left out) runs lines
# TASK*BUNDLE+1 to (TASK+1)*BUNDLE of QUEUE, each "NAME<tab>COMMAND".
queue=$1
bundle=$2
task=${3:-${SLURM_ARRAY_TASK_ID:-}}
for number in "$bundle" "$task"; do
  case $number in
    '' | *[!0-9]*) echo "kineta-task.sh: '$number' is no task or bundle number" >&2; exit 2 ;;
  esac
done
dir=$(dirname "$queue")
tab=$(printf '\t')
node=$(uname -n)
first=$((task * bundle + 1))
last=$((first + bundle - 1))
failed=0
k=$first
while [ "$k" -le "$last" ]; do
  entry=$(sed -n "${k}p" "$queue")
  [ -n "$entry" ] || break
  name=${entry%%"$tab"*}
  command=${entry#*"$tab"}
  case $name in
    '' | .* | */*) echo "kineta-task.sh: line $k of $queue has no session name" >&2; exit 2 ;;
  esac
  rm -rf "$dir/$name" "$dir/$name.journal" "$dir/$name.status"
  # Where the line runs: the node and the process id of this task's shell,
  # for whoever has to find a line that seems stuck.
  printf '%s %d\n' "$node" "$$" > "$dir/$name.started"
  sh -c "$command" 2> "$dir/$name.log" < /dev/null
  status=$?
  printf '%d\n' "$status" > "$dir/.$name.status" && mv -f "$dir/.$name.status" "$dir/$name.status"
  [ "$status" -eq 0 ] || failed=1
  k=$((k + 1))
done
exit $failed
)";
}

}  // namespace tools
