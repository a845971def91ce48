#pragma once
// Where the local searches of `kineta tune` start: the best sets of the coarse
// sample (with the default gains, run before it), ranked by their score, so a
// set with a run that did not settle, hunts or chatters comes after every set
// whose runs all settled, however small its figures. A set within a grid cell
// of a better start most often lies in that start's basin, and a search from
// it ends where that one's does, so each start is more than a grid cell from
// every better one; only when too few are that far do the nearer fill the list.

#include <array>
#include <cstddef>
#include <vector>

#include "tuning/gain_evaluator.h"

namespace tools {

// `cell`: the grid cell's size on each axis, in log2(word + 1). Returns the
// distinct starts in order, at least `fewest` when `known` has as many.
std::vector<const Evaluation*> ChooseStarts(std::vector<const Evaluation*> known,
                                            const std::array<double, 3>& cell, size_t fewest);

}  // namespace tools
