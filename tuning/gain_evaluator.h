#pragma once
// Scores a set of gain words by running one session per target and robot and
// taking the worst case: the largest objective over the targets and robots,
// and whether every run met every limit (a run that did not settle, hunts or
// chatters has no objective, so it is the worst of all). Results are cached, so a search that comes
// back to the same words costs nothing, and every distinct set counts once against the budget.

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "analysis/step_limits.h"
#include "tuning/case_runner.h"
#include "tuning/kept_results.h"
#include "tuning/objective.h"

namespace tools {

struct Evaluation {
  Gains gains;
  // One per target and robot: the targets' order, each target's robots together.
  std::vector<SweepRow> runs;
  bool met = false;
  // The largest objective over the targets; infinity when one did not settle.
  double worst = std::numeric_limits<double>::infinity();
  size_t worstTarget = 0;  // index of the target that gave `worst`
  size_t worstRobot = 0;   // and of the robot
  double shortfall = 0;    // summed over the targets, 0 when met
  std::string failures;    // "-20 deg: settling 193 ms > 150; ..."
  // What a search minimises: `worst` when met, else a penalty above every
  // value a run that meets the limits can have, growing with the shortfall.
  double Score() const;
};

class GainEvaluator {
 public:
  // `robots`: how many robots each set runs on, each target on every one.
  GainEvaluator(CaseRunner& runner, std::vector<int> targets, Objective objective,
                StepLimits limits, std::string folder, size_t robots = 1);

  // From now on every run of a set is kept in `kept` (and on its medium)
  // before the set counts as evaluated; a run that cannot be kept fails the
  // evaluation as a failed session does.
  void KeepRunsIn(KeptResults* kept) { kept_ = kept; }
  size_t KeptRuns() const { return keptRuns_; }

  // Evaluates the sets not yet known, all their sessions at once; false when a
  // session failed (`Error()` says which) or the run was interrupted.
  [[nodiscard]] bool EvaluateAll(const std::vector<Gains>& sets);
  // Null when not evaluated yet.
  const Evaluation* Find(const Gains& gains) const;

  size_t Evaluations() const { return cache_.size(); }
  // Every set evaluated so far, in ascending order of the words.
  std::vector<Gains> Known() const;
  size_t Sessions() const { return cache_.size() * targets_.size() * robots_; }
  size_t Robots() const { return robots_; }
  const std::string& Error() const { return error_; }
  const std::vector<int>& Targets() const { return targets_; }
  Objective GetObjective() const { return objective_; }

  // Scores one finished set of runs (also used for the default gains).
  Evaluation Score(const Gains& gains, std::vector<SweepRow> runs) const;

 private:
  CaseRunner& runner_;
  std::vector<int> targets_;
  // Keeps each finished run of `results`; false (error_ set) at the first that
  // cannot be kept. Every session's folder is removed either way.
  [[nodiscard]] bool KeepAll(const std::vector<SweepCase>& cases,
                             const std::vector<CaseResult>& results);

  Objective objective_;
  StepLimits limits_;
  std::string folder_;
  size_t robots_;
  std::map<Gains, Evaluation> cache_;
  std::string error_;
  KeptResults* kept_ = nullptr;
  size_t keptRuns_ = 0;
};

}  // namespace tools
