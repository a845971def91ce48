#pragma once
// What a search kept with `kineta tune --keep DIR` adds to its runs' kept
// layout (tuning/kept_results.h): the file DIR/kineta-search.json naming the
// joint, the objective, the targets, every gain set tried with whether it met
// the limits, and the set the search chose. The runs alone cannot say which
// set won: that depends on the limits, which a run's file does not carry.
//   {"joint": "RFLEG_J1", "objective": "itae", "targets": [10, 40],
//    "robots": 1, "best": {"p": 23, "i": 64, "d": 1},
//    "sets": [{"p": 16, "i": 4, "d": 1, "met": true}, ...]}
// The folder's reader (the workbench's heat map) gets it from the disk, so any
// bytes at all are refused with a reason rather than trusted.

#include <cstddef>
#include <string>
#include <vector>

#include "tuning/objective.h"
#include "tuning/sweep_case.h"

namespace tools {

inline constexpr const char* kKeptSearchFile = "kineta-search.json";
// Far beyond the largest budget's sets.
inline constexpr size_t kMaxKeptSearchBytes = 16u << 20;

struct KeptSet {
  Gains gains;
  bool met = false;
};

struct KeptSearch {
  std::string joint;
  Objective objective = Objective::kItae;
  std::vector<int> targets;
  size_t robots = 1;
  Gains best;
  std::vector<KeptSet> sets;  // ascending words
};

std::string FormatKeptSearch(const KeptSearch& search);
// False with a reason when `text` is not such a file, or its best set is not
// one of its sets.
[[nodiscard]] bool ParseKeptSearch(const std::string& text, KeptSearch* search, std::string* error);

// DIR/kineta-search.json.
std::string KeptSearchPath(const std::string& folder);
// Written whole and flushed, under a hidden name first.
[[nodiscard]] bool WriteKeptSearch(const std::string& folder, const KeptSearch& search,
                                   std::string* error);
// False when `folder` holds no readable search file.
[[nodiscard]] bool ReadKeptSearch(const std::string& folder, KeptSearch* search,
                                  std::string* error);

}  // namespace tools
