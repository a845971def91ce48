/*
 * Picks spread-out starting points from scored evaluations. After sorting by score it takes,
 * greedily, each one not near a start already taken; a second pass adds skipped ones, best first,
 * until `fewest` is reached.
 */
#include "tuning/search_starts.h"

#include <algorithm>
#include <cmath>

namespace tools {
namespace {

std::array<double, 3> ToPoint(const Gains& g) {
  // Adding 1 keeps word 0 finite: 0, 1 and 3 map to 0, 1 and 2.
  auto log = [](int word) { return std::log2(static_cast<double>(word) + 1.0); };
  return {log(g.p), log(g.i), log(g.d)};
}

bool WithinACell(const Evaluation* a, const Evaluation* b, const std::array<double, 3>& cell) {
  const std::array<double, 3> u = ToPoint(a->gains);
  const std::array<double, 3> v = ToPoint(b->gains);
  for (int axis = 0; axis < 3; ++axis) {
    // The 1% slack keeps a neighbour exactly one cell away near despite rounding. Being farther on
    // one axis is enough to be apart.
    if (std::abs(u[axis] - v[axis]) >= cell[axis] * 1.01) return false;
  }
  return true;
}

}  // namespace

std::vector<const Evaluation*> ChooseStarts(std::vector<const Evaluation*> known,
                                            const std::array<double, 3>& cell, size_t fewest) {
  std::stable_sort(known.begin(), known.end(), [](const Evaluation* a, const Evaluation* b) {
    return a->Score() < b->Score();
  });
  std::vector<const Evaluation*> starts;
  for (const Evaluation* e : known) {
    const bool near = std::any_of(starts.begin(), starts.end(),
                                  [&](const Evaluation* s) { return WithinACell(e, s, cell); });
    if (!near) starts.push_back(e);
  }
  for (const Evaluation* e : known) {
    if (starts.size() < fewest && std::find(starts.begin(), starts.end(), e) == starts.end()) {
      starts.push_back(e);
    }
  }
  return starts;
}

}  // namespace tools
