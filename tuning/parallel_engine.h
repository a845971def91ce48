#pragma once
// Sessions run by GNU parallel on this machine (or a node without a
// scheduler): the batch's task script, one task per bundle of lines, at most
// `jobs` at once, with parallel's own record of every task in
// kineta-joblog.txt of the batch folder. Followed by the tasks' status files.
// On an interrupt parallel is told to start nothing new (SIGTERM) and its
// running sessions end as they would.

#include <string>
#include <vector>

#include "tuning/batch_engine.h"

namespace tools {

struct ParallelSettings {
  int jobs = 1;       // tasks at once
  size_t bundle = 1;  // lines a task
};

class ParallelEngine : public BatchEngine {
 public:
  ParallelEngine(std::string kinetaPath, std::vector<std::string> runWords,
                 ParallelSettings settings);
  std::vector<SessionOutcome> RunLines(const std::string& folder,
                                       const std::vector<ManifestLine>& lines,
                                       const Progress& progress) override;

  // The words that run a submission's tasks, for the manual and the tests.
  static std::vector<std::string> ParallelWords(const std::string& scriptPath,
                                                const std::string& queuePath,
                                                const std::string& joblogPath,
                                                const ParallelSettings& settings, size_t tasks);

 private:
  ParallelSettings settings_;
};

}  // namespace tools
