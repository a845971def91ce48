#pragma once
// What Slurm's commands print, read without trusting it: sbatch --parsable's
// job id and squeue's list of an array's tasks still in the queue.

#include <cstddef>
#include <string>

namespace tools {

// "123" or "123;cluster", with a line feed or not: the job id's digits.
[[nodiscard]] bool ParseJobId(const std::string& text, std::string* id);

// squeue -h -r -o %T: one state word a line (PENDING, RUNNING, COMPLETING,
// ...), the tasks not yet gone. False when a line is no state word.
[[nodiscard]] bool ParseQueuedTasks(const std::string& text, size_t* tasks);

}  // namespace tools
