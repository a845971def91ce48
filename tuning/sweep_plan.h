#pragma once
// A sweep as a batch engine runs it: one self-contained shell command line per
// session. Each line feeds the dialogue to a fresh fast session whose storage
// folder is named after its case, so the lines run in any order, on any host
// that sees the folder, and give the same files every time.

#include <string>
#include <vector>

#include "tuning/leg_joint.h"
#include "tuning/sweep_case.h"

namespace tools {

// `kineta` and `folder` should be absolute, so a line runs from anywhere.
// Every word that comes from outside is quoted for the shell; `runWords`
// follow "run --fast --storage DIR" (the robot to simulate, for instance).
std::string PlanLine(const std::string& kineta, const std::string& folder, const LegJoint& joint,
                     const SweepCase& c, const std::vector<std::string>& runWords = {});

}  // namespace tools
