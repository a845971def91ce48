#pragma once
// The search of `kineta tune` over the three gain words.
//
// The words are integers and the objective, measured on 8 ms frames of an
// encoder with 0.088 degree counts, is piecewise constant in them: small
// changes of a word often change nothing, then the value jumps. A gradient is
// meaningless there, and a local method started on a flat patch stops at once.
// So the search works in three stages, all deterministic:
//   1. a coarse sample over the whole range, in log2(word + 1): the points of
//      a Halton sequence, as many as a grid of a few levels a side would have;
//      it finds the region where every target meets every limit, and it is
//      robust to plateaus because its points lie far apart;
//   2. a derivative-free local search (NLopt's subplex method) from each of
//      the three best sample points that lie more than a grid cell apart
//      (fewer when the budget leaves under 30 trials a start), sharing the
//      budget, in the same log coordinates, each trial rounded to whole
//      words; its first simplex spans half a grid cell, so it sees across
//      plateaus, and it is restarted with half the step while that helps;
//      trials that round to words already run come from the cache for free;
//   3. after each local search, a pattern search around its end: each word
//      moved up and down by a quarter of a grid cell, the step halved while
//      no move helps, down to single words, so the answer is a true local
//      optimum on the integer lattice rather than a point inside a plateau's
//      edge.
// Budget that searches which ended early leave goes to more starts, from the
// next best distinct sample points.
// Sets that fail a limit score above every set that meets them, by how far
// they miss, so the local search climbs towards the feasible region.

#include <cstddef>
#include <vector>

#include "tuning/gain_evaluator.h"

namespace tools {

struct GainRange {
  Gains min{1, 0, 0};
  Gains max{512, 64, 64};
};

class GainSearch {
 public:
  // `budget`: the most distinct gain sets to evaluate, the sample included.
  GainSearch(GainEvaluator& evaluator, GainRange range, size_t budget);

  // False when a session failed or the search was interrupted.
  [[nodiscard]] bool Run();
  // The best set found: the lowest score. Null before Run.
  const Evaluation* Best() const { return best_; }

  // Grid levels per axis for a budget: the sample has levels^3 points,
  // about half of it.
  static int GridLevels(size_t budget);
  // The smallest budget the search takes: the default gains and a sample of 2 x 2 x 2.
  static constexpr size_t kMinBudget = 9;

 private:
  // The best sample points, by score, each more than a grid cell from every
  // better one (then the nearer ones, up to kStarts): where local searches start.
  static constexpr size_t kStarts = 3;
  static constexpr size_t kTrialsPerStart = 30;
  static constexpr double kPatternFraction = 0.25;
  std::vector<const Evaluation*> Starts() const;
  bool CoarseSample();
  // Local search rounds and a pattern search from `start` until `limit`
  // evaluations in all.
  bool Descend(const Evaluation* start, size_t limit);
  bool LocalSearch(double stepFraction, size_t limit, bool* improved);
  // The six sets one step from `b` along each axis, the step a `fraction` of
  // a grid cell in log2(word + 1) and at least one word.
  std::vector<Gains> Neighbours(const Gains& b, double fraction) const;
  bool PatternStep(const std::vector<Gains>& around, size_t limit, bool* improved);
  // Compass moves around the best until `limit` evaluations in all.
  bool PatternSearch(size_t limit);
  void Consider(const Evaluation* e);
  bool BudgetLeft() const;

  GainEvaluator& evaluator_;
  GainRange range_;
  size_t budget_;
  int levels_;
  const Evaluation* best_ = nullptr;
};

}  // namespace tools
