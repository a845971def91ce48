#pragma once
// One unit of a sweep: the gain words and the target of one session on one joint.

#include <string>
#include <vector>

#include "tuning/leg_joint.h"

namespace tools {

struct Gains {
  int p = 0;
  int i = 0;
  int d = 0;
  bool operator==(const Gains&) const = default;
  auto operator<=>(const Gains&) const = default;
};

struct SweepCase {
  Gains gains;
  int targetDeg = 0;
  size_t robot = 0;  // which of the robots a gain set is scored on (0: the first)
};

// "p16_i4_d1_t30", "p16_i4_d1_t-20", "p16_i4_d1_t30_r2" (the second robot):
// the name of the session's storage folder and of its kept data file.
std::string CaseName(const SweepCase& c);

// Exactly what an operator types for one test on `joint`, then "n" to power the
// robot off: "y", menu index, P, I, D, target, file name, "n", one a line.
std::string DialogueAnswers(const LegJoint& joint, const SweepCase& c, const std::string& fileName);

// The name typed at "filename > " in every sweep session: each session has a
// storage folder of its own, named after its case.
inline constexpr const char* kSessionFileName = "step";

// Every combination, P slowest and target fastest.
std::vector<SweepCase> CrossCases(const std::vector<long>& p, const std::vector<long>& i,
                                  const std::vector<long>& d, const std::vector<long>& targets);

}  // namespace tools
