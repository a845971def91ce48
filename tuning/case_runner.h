#pragma once
// Runs sweep cases as sessions on the simulated robot and reads their rows.

#include <string>
#include <vector>

#include "tuning/leg_joint.h"
#include "tuning/session_pool.h"
#include "tuning/sweep_case.h"
#include "tuning/sweep_rows.h"

namespace tools {

struct CaseResult {
  bool ok = false;
  SweepRow row;
  std::string storageDir;  // where the session ran
  std::string error;
  bool interrupted = false;  // the session did not run to its end because of an interrupt
};

class CaseRunner {
 public:
  CaseRunner(const LegJoint& joint, SessionPool& pool) : joint_(joint), pool_(pool) {}

  // One session per case, each in `folder`/NAME; results in the cases' order.
  std::vector<CaseResult> Run(const std::vector<SweepCase>& cases, const std::string& folder,
                              const SessionPool::Progress& progress = {});

 private:
  const LegJoint& joint_;
  SessionPool& pool_;
};

// The path of kineta itself, which runs the sessions.
std::string KinetaExecutable();

}  // namespace tools
