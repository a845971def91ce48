#include "tools/gain_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlopt.hpp>

#include "tools/session_pool.h"

namespace tools {
namespace {

using Point = std::array<double, 3>;

double ToLog(int word) {
  return std::log2(static_cast<double>(word) + 1.0);
}

int ToWord(double u, int min, int max) {
  const long word = std::lround(std::exp2(u) - 1.0);
  return static_cast<int>(std::clamp<long>(word, min, max));
}

Point LowerBound(const GainRange& r) {
  return {ToLog(r.min.p), ToLog(r.min.i), ToLog(r.min.d)};
}

Point UpperBound(const GainRange& r) {
  return {ToLog(r.max.p), ToLog(r.max.i), ToLog(r.max.d)};
}

Gains ToGains(const double* u, const GainRange& r) {
  return {ToWord(u[0], r.min.p, r.max.p), ToWord(u[1], r.min.i, r.max.i),
          ToWord(u[2], r.min.d, r.max.d)};
}

// The state NLopt's callback reaches through its data pointer.
struct LocalProblem {
  GainEvaluator* evaluator;
  const GainRange* range;
  size_t budget;
  bool failed = false;
  nlopt::opt* opt;
};

double LocalObjective(const std::vector<double>& u, std::vector<double>& /*gradient*/, void* data) {
  auto* problem = static_cast<LocalProblem*>(data);
  const Gains gains = ToGains(u.data(), *problem->range);
  const Evaluation* known = problem->evaluator->Find(gains);
  if (known != nullptr) return known->Score();
  if (problem->evaluator->Evaluations() >= problem->budget || SessionPool::Interrupted()) {
    problem->opt->force_stop();
    return HUGE_VAL;
  }
  if (!problem->evaluator->EvaluateAll({gains})) {
    problem->failed = true;
    problem->opt->force_stop();
    return HUGE_VAL;
  }
  return problem->evaluator->Find(gains)->Score();
}

}  // namespace

GainSearch::GainSearch(GainEvaluator& evaluator, GainRange range, size_t budget)
    : evaluator_(evaluator),
      range_(range),
      budget_(std::max(budget, kMinBudget)),
      levels_(GridLevels(budget_)) {}

int GainSearch::GridLevels(size_t budget) {
  // The default gains take one evaluation of the budget.
  const int levels = static_cast<int>(std::cbrt(static_cast<double>(budget - 1) / 2.0) + 1e-9);
  return std::clamp(levels, 2, 5);
}

bool GainSearch::BudgetLeft() const {
  return evaluator_.Evaluations() < budget_ && !SessionPool::Interrupted();
}

void GainSearch::Consider(const Evaluation* e) {
  // Ties keep the earlier find, so the answer does not depend on evaluation order.
  if (e != nullptr && (best_ == nullptr || e->Score() < best_->Score())) best_ = e;
}

bool GainSearch::CoarseGrid() {
  const Point lo = LowerBound(range_);
  const Point hi = UpperBound(range_);
  std::vector<Gains> grid;
  for (int a = 0; a < levels_; ++a)
    for (int b = 0; b < levels_; ++b)
      for (int c = 0; c < levels_; ++c) {
        const int k[3] = {a, b, c};
        double u[3];
        for (int axis = 0; axis < 3; ++axis) {
          u[axis] = lo[axis] + (hi[axis] - lo[axis]) * k[axis] / (levels_ - 1);
        }
        grid.push_back(ToGains(u, range_));
      }
  if (!evaluator_.EvaluateAll(grid)) return false;
  // Whatever was run before the search (the default gains) competes too.
  for (const Gains& g : evaluator_.Known()) Consider(evaluator_.Find(g));
  return true;
}

bool GainSearch::LocalSearch(double stepFraction, size_t limit, bool* improved) {
  const Point lo = LowerBound(range_);
  const Point hi = UpperBound(range_);
  nlopt::opt opt(nlopt::LN_SBPLX, 3);
  opt.set_lower_bounds(std::vector<double>(lo.begin(), lo.end()));
  opt.set_upper_bounds(std::vector<double>(hi.begin(), hi.end()));
  std::vector<double> step(3);
  for (int axis = 0; axis < 3; ++axis) {
    step[axis] = (hi[axis] - lo[axis]) / (levels_ - 1) * stepFraction;
  }
  opt.set_initial_step(step);
  opt.set_xtol_abs(0.01);                           // finer than one word anywhere in the range
  opt.set_maxeval(static_cast<int>(budget_ * 50));  // cached trials are free; this ends any loop
  LocalProblem problem{&evaluator_, &range_, limit, false, &opt};
  opt.set_min_objective(LocalObjective, &problem);
  std::vector<double> u = {ToLog(best_->gains.p), ToLog(best_->gains.i), ToLog(best_->gains.d)};
  const Evaluation* before = best_;
  double value = 0;
  try {
    opt.optimize(u, value);
  } catch (const std::exception&) {
    // A forced stop (budget spent) or a round-off stop: what was found stands.
  }
  if (problem.failed) return false;
  // This search's best trial is where it ended.
  const Evaluation* end = evaluator_.Find(ToGains(u.data(), range_));
  Consider(end);
  *improved = best_ != before;
  return true;
}

bool GainSearch::IntegerNeighbours() {
  while (BudgetLeft()) {
    std::vector<Gains> around;
    const Gains b = best_->gains;
    for (int delta : {-1, 1}) {
      around.push_back({std::clamp(b.p + delta, range_.min.p, range_.max.p), b.i, b.d});
      around.push_back({b.p, std::clamp(b.i + delta, range_.min.i, range_.max.i), b.d});
      around.push_back({b.p, b.i, std::clamp(b.d + delta, range_.min.d, range_.max.d)});
    }
    // Within the budget: the first neighbours not run yet, in a fixed order.
    std::vector<Gains> fresh;
    for (const Gains& g : around) {
      const bool counted = std::find(fresh.begin(), fresh.end(), g) != fresh.end();
      if (evaluator_.Find(g) == nullptr && !counted &&
          evaluator_.Evaluations() + fresh.size() < budget_) {
        fresh.push_back(g);
      }
    }
    if (!evaluator_.EvaluateAll(fresh)) return false;
    const Evaluation* before = best_;
    for (const Gains& g : around) Consider(evaluator_.Find(g));
    if (best_ == before) return true;  // no neighbour is better: a local optimum
  }
  return true;
}

std::vector<const Evaluation*> GainSearch::Starts() const {
  std::vector<const Evaluation*> ranked;
  for (const Gains& g : evaluator_.Known()) ranked.push_back(evaluator_.Find(g));
  std::stable_sort(ranked.begin(), ranked.end(), [](const Evaluation* a, const Evaluation* b) {
    return a->Score() < b->Score();
  });
  if (ranked.size() > kStarts) ranked.resize(kStarts);
  return ranked;
}

bool GainSearch::Descend(const Evaluation* start, size_t limit) {
  const Evaluation* overall = best_;
  best_ = start;
  double fraction = 0.5;
  for (int round = 0; round < 4 && evaluator_.Evaluations() < limit && BudgetLeft();
       ++round, fraction /= 2) {
    bool improved = false;
    if (!LocalSearch(fraction, limit, &improved)) return false;
    if (!improved && round > 0) break;
  }
  if (overall->Score() <= best_->Score()) best_ = overall;
  return true;
}

bool GainSearch::Run() {
  if (!CoarseGrid()) return false;
  // The objective has more than one basin over the whole range, so the local
  // search starts from each of the best few grid points, sharing what is left
  // of the budget, and the best of their ends wins.
  // A start needs a few dozen trials to get anywhere, so a small budget has fewer.
  std::vector<const Evaluation*> starts = Starts();
  const size_t affordable =
      (budget_ - std::min(budget_, evaluator_.Evaluations())) / kTrialsPerStart;
  starts.resize(std::clamp<size_t>(affordable, 1, starts.size()));
  for (size_t n = 0; n < starts.size() && BudgetLeft(); ++n) {
    const size_t left = budget_ - evaluator_.Evaluations();
    const size_t limit = evaluator_.Evaluations() + left / (starts.size() - n);
    if (!Descend(starts[n], limit)) return false;
  }
  return IntegerNeighbours();
}

}  // namespace tools
