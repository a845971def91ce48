#pragma once
// Scores a set of gain words by running one session per target and taking the
// worst case: the largest objective over the targets, and whether every target
// met every limit. Results are cached, so a search that comes back to the same
// words costs nothing, and every distinct set counts once against the budget.

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "analysis/step_limits.h"
#include "tuning/case_runner.h"
#include "tuning/objective.h"

namespace tools {

struct Evaluation {
  Gains gains;
  std::vector<SweepRow> runs;  // one per target, in the targets' order
  bool met = false;
  // The largest objective over the targets; infinity when one did not settle.
  double worst = std::numeric_limits<double>::infinity();
  size_t worstTarget = 0;  // index of the target that gave `worst`
  double shortfall = 0;    // summed over the targets, 0 when met
  std::string failures;    // "-20 deg: settling 193 ms > 150; ..."
  // What a search minimises: `worst` when met, else a penalty above every
  // value a run that meets the limits can have, growing with the shortfall.
  double Score() const;
};

class GainEvaluator {
 public:
  GainEvaluator(CaseRunner& runner, std::vector<int> targets, Objective objective,
                StepLimits limits, std::string folder);

  // Evaluates the sets not yet known, all their sessions at once; false when a
  // session failed (`Error()` says which) or the run was interrupted.
  [[nodiscard]] bool EvaluateAll(const std::vector<Gains>& sets);
  // Null when not evaluated yet.
  const Evaluation* Find(const Gains& gains) const;

  size_t Evaluations() const { return cache_.size(); }
  // Every set evaluated so far, in ascending order of the words.
  std::vector<Gains> Known() const;
  size_t Sessions() const { return cache_.size() * targets_.size(); }
  const std::string& Error() const { return error_; }
  const std::vector<int>& Targets() const { return targets_; }
  Objective GetObjective() const { return objective_; }

  // Scores one finished set of runs (also used for the default gains).
  Evaluation Score(const Gains& gains, std::vector<SweepRow> runs) const;

 private:
  CaseRunner& runner_;
  std::vector<int> targets_;
  Objective objective_;
  StepLimits limits_;
  std::string folder_;
  std::map<Gains, Evaluation> cache_;
  std::string error_;
};

}  // namespace tools
