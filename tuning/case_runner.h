#pragma once
// Runs sweep cases as sessions on the simulated robot and reads their rows.

#include <memory>
#include <string>
#include <vector>

#include "tuning/leg_joint.h"
#include "tuning/local_engine.h"
#include "tuning/session_engine.h"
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
  // `robotWords`: for each robot a case may name, the words that make a
  // session simulate it (after the pool's own).
  CaseRunner(const LegJoint& joint, SessionEngine& engine,
             std::vector<std::vector<std::string>> robotWords = {{}})
      : joint_(joint), engine_(engine), robotWords_(std::move(robotWords)) {}
  // On this machine's own pool.
  CaseRunner(const LegJoint& joint, SessionPool& pool,
             std::vector<std::vector<std::string>> robotWords = {{}})
      : joint_(joint),
        local_(std::make_unique<LocalEngine>(pool)),
        engine_(*local_),
        robotWords_(std::move(robotWords)) {}

  // What becomes of a session's storage folder, journal and log once its row
  // is read: kept for the caller, or removed (the caller needs only the rows).
  enum class Folders { kKeep, kRemoveOnceRead };

  // One session per case, each in `folder`/NAME; results in the cases' order.
  // Each row is read, and its folder removed, as its session ends, beside the
  // sessions still running.
  std::vector<CaseResult> Run(const std::vector<SweepCase>& cases, const std::string& folder,
                              const SessionEngine::Progress& progress = {},
                              Folders folders = Folders::kKeep);

 private:
  const LegJoint& joint_;
  std::unique_ptr<LocalEngine> local_;
  SessionEngine& engine_;
  std::vector<std::vector<std::string>> robotWords_;
};

// Removes a session's storage folder, journal and log.
void RemoveSessionFiles(const std::string& storageDir);

// The path of kineta itself, which runs the sessions.
std::string KinetaExecutable();

}  // namespace tools
