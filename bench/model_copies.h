#pragma once
// The machine's own ceiling for work spread over several CPUs: copies of the
// bare servo model run at once, each a process kept to a CPU of its own, as a
// sweep keeps each session. Whatever slows them (cores sharing caches, memory
// or a clock that drops as more of them are busy, other users' processes) is
// the machine's, not kineta's.

#include <vector>

namespace bench {

// The mean of the copies' simulated s per wall s, one copy on each of `cpus`,
// each running `frames` frames; 0 when a copy could not be run.
double ModelCopiesRate(const std::vector<int>& cpus, int frames);

}  // namespace bench
