#pragma once
// What `kineta tune` prints: the chosen gains and their runs beside the
// default gains', as text for a person or one JSON object for a script.

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/step_limits.h"
#include "tuning/gain_evaluator.h"
#include "tuning/leg_joint.h"

namespace tools {

struct TuneOutcome {
  const LegJoint* joint = nullptr;
  std::vector<int> targets;
  Objective objective = Objective::kItae;
  StepLimits limits;
  const Evaluation* best = nullptr;
  const Evaluation* defaults = nullptr;
  size_t evaluations = 0;
  size_t sessions = 0;
  // The robots every set ran on: their seeds, and the words that make a
  // session simulate each (as the repeat command needs them).
  std::vector<uint64_t> seeds = {1};
  std::vector<std::vector<std::string>> robotWords = {{}};
};

std::string TuneText(const TuneOutcome& outcome);
std::string TuneJson(const TuneOutcome& outcome);

// The dialogue that reproduces the best set's worst-case run, as a command.
std::string ReproduceCommand(const TuneOutcome& outcome);

}  // namespace tools
