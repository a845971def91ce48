#pragma once
// The script every task of a batch runs, on whichever node: `sh SCRIPT QUEUE
// BUNDLE [TASK]`, TASK counted from 0 (under Slurm, $SLURM_ARRAY_TASK_ID when
// left out). Task k runs lines k*BUNDLE+1 to (k+1)*BUNDLE of the queue file
// (the lines of one submission, in the manifest's form), one after the
// other; for each it first removes what an earlier run of it left (a task
// requeued after a node failed starts from nothing, so a line leaves one
// result), marks it started (NAME.started: the node and the task shell's
// process id), runs its command with stderr in NAME.log, and writes its exit
// status to NAME.status through a rename, so a reader never sees half of it.
// The script takes every path from its arguments and holds none itself; they
// reach it as argument words, never through a command line.

#include <string>

namespace tools {

inline constexpr const char* kTaskScriptFile = "kineta-task.sh";

std::string TaskScript();

}  // namespace tools
