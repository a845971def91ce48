#pragma once
// What a user gets from `kineta sweep` as typed, with no --cpu of any kind:
// the command itself chooses where its sessions run. Sweeps at 1, 2, 4 and 8
// jobs are run in turns, round by round, so every count meets the same load;
// each count runs a sweep of n and of 2n sessions, and the difference between
// the two is the sessions alone, without the command's start (its quarter
// second of watching the CPUs), its report and the tail where fewer than its
// jobs are left running. In the same rounds, as many copies of the bare servo
// model as the sweep has jobs run on the CPUs idlest at the round's start:
// the machine's own ceiling for that many CPUs at once (model_copies.h).

#include <string>
#include <vector>

namespace bench {

struct SweepEfficiency {
  int jobs = 0;
  double sessionsPerSecond = 0;       // of the difference between the two sweeps
  double efficiency = 0;              // that rate / (jobs x the rate at 1 job)
  double wholeSessionsPerSecond = 0;  // of the longer sweep, from start to end
  double wholeEfficiency = 0;
  // CPU seconds of the sweep and its sessions a session, of the difference:
  // the same at every count when nothing but waiting grows with the jobs.
  double cpuPerSession = 0;
  // `jobs` copies of the bare model at once: their mean rate / one copy's.
  double modelCopiesEfficiency = 0;
};

// For each of `kinetas` (another build's, to compare with), taken in turns
// within every round, one result per job count; the model's copies, run
// `modelFrames` frames each, are the same for all. Empty when a sweep or a
// copy failed.
std::vector<std::vector<SweepEfficiency>> MeasurePlainSweepEfficiency(
    const std::vector<std::string>& kinetas, const std::vector<int>& jobCounts, int sessionsPerJob,
    int rounds, int modelFrames);

}  // namespace bench
