#pragma once
// Sessions run as one Slurm job array: the batch's task script submitted with
// `sbatch --array=0-N[%K]`, each task running `bundle` lines, and followed by
// the status files the tasks write (not by `sbatch --wait`, which looks only
// after 2, 8 and 32 s); squeue is asked, every few seconds and once every
// line has a status, whether any task is still queued, so a task that ended
// without writing one (cancelled, killed, its node lost) ends the wait too.
// Every sbatch word, the user's own included, goes to sbatch as an argument
// word, never through a shell. On an interrupt the array is cancelled with
// scancel, and a line on stderr says so. Each array's id is noted in the
// folder (kineta-slurm-jobs.txt), so that a later --resume or --collect can
// ask whether it still runs.

#include <string>
#include <vector>

#include "tuning/batch_engine.h"
#include "tuning/batch_submission.h"

namespace tools {

struct SlurmSettings {
  size_t bundle = 1;  // lines a task
  int throttle = 0;   // tasks at once, 0 for the scheduler's own limit
  std::string partition;
  std::string account;
  std::string timeLimit;  // as sbatch --time takes it
  int cpusPerTask = 1;
  std::vector<std::string> sbatchWords;  // more words for sbatch, each as given
  std::string label = "kineta";          // the command, for its lines on stderr
  bool announce = true;                  // a line on stderr for each submission
};

class SlurmEngine : public BatchEngine {
 public:
  SlurmEngine(std::string kinetaPath, std::vector<std::string> runWords, SlurmSettings settings);
  std::vector<SessionOutcome> RunLines(const std::string& folder,
                                       const std::vector<ManifestLine>& lines,
                                       const Progress& progress) override;

  // The sbatch command line of a submission.
  static std::vector<std::string> SbatchWords(const BatchSubmission& submission,
                                              const SlurmSettings& settings);

 private:
  SlurmSettings settings_;
};

}  // namespace tools
