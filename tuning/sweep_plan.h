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

// Whether `word` may stand in a plan line. Quoting keeps every other byte one
// shell word, but a line break would split the line for a runner that reads
// one command a line (GNU parallel, a job array's `sed -n Np`) and run what
// follows it; the other control characters (a carriage return, an escape)
// would hide parts of the line from the operator who reads it first. False
// with one line naming `what` (the option the word came from).
[[nodiscard]] bool CheckPlanWord(const std::string& what, const std::string& word,
                                 std::string* error);

// `kineta` and `folder` should be absolute, so a line runs from anywhere.
// Every word that comes from outside is quoted for the shell and must have
// passed CheckPlanWord; `runWords` follow "run --fast --storage DIR" (the
// robot to simulate, for instance).
std::string PlanLine(const std::string& kineta, const std::string& folder, const LegJoint& joint,
                     const SweepCase& c, const std::vector<std::string>& runWords = {});

// The line of one session: makes the folder `storageDir` lies in, types
// `answers` into `kineta run --fast --storage storageDir` (then `runWords`)
// and drops its stdout. The same words as PlanLine, for any job.
std::string SessionCommand(const std::string& kineta, const std::string& storageDir,
                           const std::string& answers, const std::vector<std::string>& runWords);

}  // namespace tools
