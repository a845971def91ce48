#pragma once
// An engine that runs shell lines (GNU parallel, a Slurm job array): a batch
// of sessions becomes one line per session, as a plan prints them, and the
// lines of a manifest can be run again as they stand (`--resume`).

#include <string>
#include <vector>

#include "tuning/batch_manifest.h"
#include "tuning/session_engine.h"

namespace tools {

class BatchEngine : public SessionEngine {
 public:
  // `runWords` follow "run --fast --storage DIR" on every line.
  BatchEngine(std::string kinetaPath, std::vector<std::string> runWords)
      : kinetaPath_(std::move(kinetaPath)), runWords_(std::move(runWords)) {}

  std::vector<SessionOutcome> RunAll(const std::vector<SessionJob>& jobs, const Progress& progress,
                                     const Ended& ended) final;

  // Runs `lines`, whose sessions' folders lie in `folder`; one outcome per line.
  virtual std::vector<SessionOutcome> RunLines(const std::string& folder,
                                               const std::vector<ManifestLine>& lines,
                                               const Progress& progress) = 0;

  // The lines RunAll runs for `jobs`, all in one folder (set in `folder`);
  // false with a reason when they are not, or a word cannot stand in a line.
  [[nodiscard]] bool LinesOf(const std::vector<SessionJob>& jobs, std::string* folder,
                             std::vector<ManifestLine>* lines, std::string* error) const;

 private:
  std::string kinetaPath_;
  std::vector<std::string> runWords_;
};

}  // namespace tools
