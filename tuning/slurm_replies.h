#pragma once
// What Slurm's commands print, read without trusting it: sbatch --parsable's
// job id and squeue's list of an array's tasks still in the queue.

#include <cstddef>
#include <string>

namespace tools {

// "123" or "123;cluster", with a line feed or not: the job id's digits.
[[nodiscard]] bool ParseJobId(const std::string& text, std::string* id);

// The line of sbatch's stderr that says why it refused, printable: its fatal
// line when it has one (after a line on each place it looked for the
// cluster's configuration, the one that says it found none), else its first.
std::string SbatchComplaint(const std::string& text);

// squeue -h -r -o %T: one state word a line (PENDING, RUNNING, COMPLETING,
// ...), the tasks not yet gone. False when a line is no state word.
[[nodiscard]] bool ParseQueuedTasks(const std::string& text, size_t* tasks);

}  // namespace tools
