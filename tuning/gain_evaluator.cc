#include "tuning/gain_evaluator.h"

#include <filesystem>
#include <set>

namespace tools {

namespace {

// Above any objective a settled run can reach (ITAE of a 2 s window is below
// 2e3 ms*s), so a set that fails a limit never outranks one that meets them.
constexpr double kFailedScore = 1e6;
constexpr double kShortfallWeight = 1e4;

}  // namespace

double Evaluation::Score() const {
  if (met) return worst;
  return kFailedScore + kShortfallWeight * shortfall;
}

GainEvaluator::GainEvaluator(CaseRunner& runner, std::vector<int> targets, Objective objective,
                             StepLimits limits, std::string folder)
    : runner_(runner),
      targets_(std::move(targets)),
      objective_(objective),
      limits_(limits),
      folder_(std::move(folder)) {}

Evaluation GainEvaluator::Score(const Gains& gains, std::vector<SweepRow> runs) const {
  Evaluation e;
  e.gains = gains;
  e.met = true;
  e.worst = 0;
  for (size_t t = 0; t < runs.size(); ++t) {
    const LimitCheck check = CheckLimits(runs[t].run.metrics, limits_);
    if (!check.met) {
      e.met = false;
      e.shortfall += check.shortfall;
      if (!e.failures.empty()) e.failures += "; ";
      e.failures += std::to_string(targets_[t]) + " deg: " + check.failures;
    }
    const std::optional<double> value = ObjectiveValue(runs[t].run.metrics, objective_);
    const double v = value.value_or(std::numeric_limits<double>::infinity());
    if (v > e.worst || t == 0) {
      e.worst = v;
      e.worstTarget = t;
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

const Evaluation* GainEvaluator::Find(const Gains& gains) const {
  auto it = cache_.find(gains);
  return it == cache_.end() ? nullptr : &it->second;
}

bool GainEvaluator::EvaluateAll(const std::vector<Gains>& sets) {
  std::vector<Gains> fresh;
  std::set<Gains> seen;
  for (const Gains& g : sets) {
    if (cache_.count(g) == 0 && seen.insert(g).second) fresh.push_back(g);
  }
  if (fresh.empty()) return true;
  std::vector<SweepCase> cases;
  for (const Gains& g : fresh) {
    for (int t : targets_) cases.push_back({g, t});
  }
  const std::vector<CaseResult> results = runner_.Run(cases, folder_);
  for (size_t n = 0; n < fresh.size(); ++n) {
    std::vector<SweepRow> runs;
    for (size_t t = 0; t < targets_.size(); ++t) {
      const CaseResult& r = results[n * targets_.size() + t];
      std::error_code ec;
      std::filesystem::remove_all(r.storageDir, ec);  // read already; keep the work folder small
      std::filesystem::remove(JournalPathFor(r.storageDir), ec);
      std::filesystem::remove(SessionLogPath(r.storageDir), ec);
      if (!r.ok) {
        error_ = CaseName(cases[n * targets_.size() + t]) + ": " + r.error;
        return false;
      }
      runs.push_back(r.row);
    }
    cache_.emplace(fresh[n], Score(fresh[n], std::move(runs)));
  }
  return true;
}

}  // namespace tools
