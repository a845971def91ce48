#include "tuning/gain_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlopt.hpp>

#include "tuning/search_starts.h"
#include "tuning/session_pool.h"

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

// The spacing a grid of `levels` a side would have, in log2(word + 1): the
// scale of the gaps between the coarse sample's points.
Point GridCell(const GainRange& r, int levels) {
  const Point lo = LowerBound(r);
  const Point hi = UpperBound(r);
  Point cell;
  for (int axis = 0; axis < 3; ++axis) cell[axis] = (hi[axis] - lo[axis]) / (levels - 1);
  return cell;
}

Gains ToGains(const double* u, const GainRange& r) {
  return {ToWord(u[0], r.min.p, r.max.p), ToWord(u[1], r.min.i, r.max.i),
          ToWord(u[2], r.min.d, r.max.d)};
}

constexpr int kHaltonBases[3] = {2, 3, 5};

// The digits of `k` in `base`, mirrored about the point: 1 -> 0.5, 2 -> 0.25, ...
double RadicalInverse(int k, int base) {
  double scale = 1.0;
  double value = 0.0;
  for (; k > 0; k /= base) {
    scale /= base;
    value += scale * (k % base);
  }
  return value;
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

bool GainSearch::CoarseSample() {
  // A Halton sequence (bases 2, 3, 5) rather than a product of levels: as many
  // points, but each one has its own value on every axis, so a region that is
  // narrow along one word (the gains that neither overshoot nor settle too
  // slowly often are) still gets points, where a product grid's few levels
  // may step over it.
  const Point lo = LowerBound(range_);
  const Point hi = UpperBound(range_);
  std::vector<Gains> sample;
  const int points = levels_ * levels_ * levels_;
  for (int k = 1; k <= points; ++k) {
    double u[3];
    for (int axis = 0; axis < 3; ++axis) {
      u[axis] = lo[axis] + (hi[axis] - lo[axis]) * RadicalInverse(k, kHaltonBases[axis]);
    }
    sample.push_back(ToGains(u, range_));
  }
  if (!evaluator_.EvaluateAll(sample)) return false;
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

std::vector<Gains> GainSearch::Neighbours(const Gains& b, double fraction) const {
  const Point cell = GridCell(range_, levels_);
  const int words[3] = {b.p, b.i, b.d};
  const int lows[3] = {range_.min.p, range_.min.i, range_.min.d};
  const int highs[3] = {range_.max.p, range_.max.i, range_.max.d};
  std::vector<Gains> around;
  for (int sign : {-1, 1}) {
    for (int axis = 0; axis < 3; ++axis) {
      // The step is a factor on word + 1, at least one word.
      const double u = ToLog(words[axis]) + sign * cell[axis] * fraction;
      long word = std::lround(std::exp2(u) - 1.0);
      if (word == words[axis]) word += sign;
      int moved[3] = {words[0], words[1], words[2]};
      moved[axis] = static_cast<int>(std::clamp<long>(word, lows[axis], highs[axis]));
      around.push_back({moved[0], moved[1], moved[2]});
    }
  }
  return around;
}

bool GainSearch::PatternStep(const std::vector<Gains>& around, size_t limit, bool* improved) {
  // Within the budget: the first neighbours not run yet, in a fixed order.
  std::vector<Gains> fresh;
  for (const Gains& g : around) {
    const bool counted = std::find(fresh.begin(), fresh.end(), g) != fresh.end();
    if (evaluator_.Find(g) == nullptr && !counted &&
        evaluator_.Evaluations() + fresh.size() < std::min(limit, budget_)) {
      fresh.push_back(g);
    }
  }
  if (!evaluator_.EvaluateAll(fresh)) return false;
  const Evaluation* before = best_;
  for (const Gains& g : around) Consider(evaluator_.Find(g));
  *improved = best_ != before;
  return true;
}

bool GainSearch::PatternSearch(size_t limit) {
  // Steps from a quarter of a grid cell, halved each time none of the six
  // moves helps, down to single words: the end is a local optimum on the
  // integer lattice, and the wider steps first cross the plateaus that stop
  // a local method short of it.
  double fraction = kPatternFraction;
  while (evaluator_.Evaluations() < limit && BudgetLeft()) {
    const std::vector<Gains> around = Neighbours(best_->gains, fraction);
    bool improved = false;
    if (!PatternStep(around, limit, &improved)) return false;
    if (improved) continue;
    const std::vector<Gains> single = Neighbours(best_->gains, 0);
    if (around == single) return true;
    fraction /= 2;
  }
  return true;
}

std::vector<const Evaluation*> GainSearch::Starts() const {
  std::vector<const Evaluation*> known;
  for (const Gains& g : evaluator_.Known()) known.push_back(evaluator_.Find(g));
  return ChooseStarts(known, GridCell(range_, levels_), kStarts);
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
  if (!PatternSearch(limit)) return false;
  if (overall->Score() <= best_->Score()) best_ = overall;
  return true;
}

bool GainSearch::Run() {
  if (!CoarseSample()) return false;
  // The objective has more than one basin over the whole range, so the local
  // search starts from each of the best few sample points in distinct
  // regions, sharing what is left of the budget, and the best of their ends
  // wins. A start needs a few dozen trials to get anywhere, so a small budget
  // has fewer.
  const std::vector<const Evaluation*> starts = Starts();
  const size_t affordable =
      (budget_ - std::min(budget_, evaluator_.Evaluations())) / kTrialsPerStart;
  const size_t shared = std::clamp<size_t>(affordable, 1, std::min(kStarts, starts.size()));
  for (size_t n = 0; n < shared && BudgetLeft(); ++n) {
    const size_t left = budget_ - evaluator_.Evaluations();
    const size_t limit = evaluator_.Evaluations() + left / (shared - n);
    if (!Descend(starts[n], limit)) return false;
  }
  // Searches that ended early leave budget: it goes to the next starts.
  for (size_t n = shared; n < starts.size() && BudgetLeft(); ++n) {
    if (!Descend(starts[n], budget_)) return false;
  }
  // The best set's own pattern search may have met its share's end; most of
  // its neighbours are known by now, so finishing it costs little.
  return PatternSearch(budget_);
}

}  // namespace tools
