/*
 * Evaluates gain sets in batches: EvaluateAll drops the sets already cached, runs a session for
 * each remaining set, target and robot, and caches what Score makes of each set's runs. Runs lie
 * in one flat list, set by set, then target by target, then robot by robot, and Score and
 * EvaluateAll both work out positions from that order. When a KeptResults is given, runs are kept
 * before any set enters the cache.
 */
#include "tuning/gain_evaluator.h"

#include <algorithm>
#include <set>

namespace tools {

namespace {

// Above any objective a settled run can reach (ITAE of a 2 s window is below
// 2e3 ms*s), so a set that fails a limit never outranks one that meets them.
constexpr double kFailedScore = 1e6;
constexpr double kShortfallWeight = 1e4;

}  // namespace

// A shortfall of 0.5 scores 1e6 + 1e4 * 0.5 = 1005000, so among failing sets the one nearer its
// limits still ranks better.
double Evaluation::Score() const {
  if (met) return worst;
  return kFailedScore + kShortfallWeight * shortfall;
}

GainEvaluator::GainEvaluator(CaseRunner& runner, std::vector<int> targets, Objective objective,
                             StepLimits limits, std::string folder, size_t robots)
    : runner_(runner),
      targets_(std::move(targets)),
      objective_(objective),
      limits_(limits),
      folder_(std::move(folder)),
      robots_(std::max<size_t>(robots, 1)) {}

Evaluation GainEvaluator::Score(const Gains& gains, std::vector<SweepRow> runs) const {
  Evaluation e;
  e.gains = gains;
  e.met = true;
  e.worst = 0;
  for (size_t n = 0; n < runs.size(); ++n) {
    // With 2 robots, run 5 is target 5 / 2 = 2 and robot 5 % 2 = 1, shown as "robot 2" in the
    // failures.
    const size_t target = n / robots_;
    const size_t robot = n % robots_;
    const LimitCheck check = CheckLimits(runs[n].run.metrics, limits_);
    if (!check.met) {
      e.met = false;
      e.shortfall += check.shortfall;
      if (!e.failures.empty()) e.failures += "; ";
      e.failures += std::to_string(targets_[target]) + " deg";
      if (robots_ > 1) e.failures += ", robot " + std::to_string(robot + 1);
      e.failures += ": " + check.failures;
    }
    const std::optional<double> value = ObjectiveValue(runs[n].run.metrics, objective_);
    const double v = value.value_or(std::numeric_limits<double>::infinity());
    // The first run is taken even when its value is 0, and a tie keeps the earlier run.
    if (v > e.worst || n == 0) {
      e.worst = v;
      e.worstTarget = target;
      e.worstRobot = robot;
    }
  }
  e.runs = std::move(runs);
  return e;
}

std::vector<Gains> GainEvaluator::Known() const {
  std::vector<Gains> known;
  for (const auto& [gains, evaluation] : cache_) known.push_back(gains);
  return known;
}

// The pointer stays valid as more sets are evaluated, since a std::map does not move its elements.
const Evaluation* GainEvaluator::Find(const Gains& gains) const {
  auto it = cache_.find(gains);
  return it == cache_.end() ? nullptr : &it->second;
}

bool GainEvaluator::KeepAll(const std::vector<SweepCase>& cases,
                            const std::vector<CaseResult>& results) {
  bool kept = true;
  for (size_t n = 0; n < results.size(); ++n) {
    std::string error;
    // After the first failure nothing more is kept, but the loop goes on so that the remaining
    // folders are removed.
    if (results[n].ok && kept && !kept_->Keep(results[n], &error)) {
      error_ = CaseName(cases[n]) + ": " + error;
      kept = false;
    }
    if (results[n].ok && kept) ++keptRuns_;
    RemoveSessionFiles(results[n].storageDir);
  }
  return kept;
}

bool GainEvaluator::EvaluateAll(const std::vector<Gains>& sets) {
  std::vector<Gains> fresh;
  std::set<Gains> seen;
  for (const Gains& g : sets) {
    // Filters both cached sets and repeats within `sets`, so a set listed twice runs once.
    if (cache_.count(g) == 0 && seen.insert(g).second) fresh.push_back(g);
  }
  if (fresh.empty()) return true;
  std::vector<SweepCase> cases;
  // This nesting must match the indexing below and in Score: with 3 targets and 2 robots a set has
  // 6 runs, and results[10] is set 1, run 4, which is target 2, robot 0.
  for (const Gains& g : fresh) {
    for (int t : targets_) {
      for (size_t robot = 0; robot < robots_; ++robot) cases.push_back({g, t, robot});
    }
  }
  // Kept runs are copied from their sessions' folders, removed once they are.
  const std::vector<CaseResult> results = runner_.Run(
      cases, folder_, {},
      kept_ != nullptr ? CaseRunner::Folders::kKeep : CaseRunner::Folders::kRemoveOnceRead);
  if (kept_ != nullptr && !KeepAll(cases, results)) return false;
  const size_t perSet = targets_.size() * robots_;
  for (size_t n = 0; n < fresh.size(); ++n) {
    std::vector<SweepRow> runs;
    for (size_t k = 0; k < perSet; ++k) {
      const CaseResult& r = results[n * perSet + k];
      // Sets cached before the failed one stay cached, so a later call does not run them again.
      if (!r.ok) {
        error_ = CaseName(cases[n * perSet + k]) + ": " + r.error;
        return false;
      }
      runs.push_back(r.row);
    }
    cache_.emplace(fresh[n], Score(fresh[n], std::move(runs)));
  }
  return true;
}

}  // namespace tools
