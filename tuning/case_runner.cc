/*
 * Turns sweep cases into session jobs, lets the engine run them all, and reads each finished
 * session's row on a separate reader thread. A result's index is its case's index throughout,
 * which is how callbacks, outcomes and cases find each other.
 */
#include "tuning/case_runner.h"

#include <unistd.h>

#include <filesystem>

#include "tuning/task_thread.h"

namespace tools {

namespace fs = std::filesystem;

void RemoveSessionFiles(const std::string& storageDir) {
  // Errors are dropped: a file that is already gone is no failure here.
  std::error_code ec;
  fs::remove_all(storageDir, ec);
  fs::remove(JournalPathFor(storageDir), ec);
  fs::remove(SessionLogPath(storageDir), ec);
}

std::vector<CaseResult> CaseRunner::Run(const std::vector<SweepCase>& cases,
                                        const std::string& folder,
                                        const SessionEngine::Progress& progress, Folders folders) {
  std::vector<SessionJob> jobs;
  // Sized up front, so the reader can fill one element while others are still waited for.
  std::vector<CaseResult> results(cases.size());
  for (size_t n = 0; n < cases.size(); ++n) {
    results[n].storageDir = folder + "/" + CaseName(cases[n]);
    const std::vector<std::string> none;
    const size_t robot = cases[n].robot;
    jobs.push_back({results[n].storageDir, DialogueAnswers(joint_, cases[n], kSessionFileName),
                    robot < robotWords_.size() ? robotWords_[robot] : none});
  }
  std::vector<SessionOutcome> outcomes;
  {
    // Touches only results[n] of the sessions it is handed, until it is finished.
    TaskThread reader;
    const auto ended = [&](size_t n, const SessionOutcome& outcome) {
      const bool ok = outcome.ok;
      // `n` and `ok` are copied because the callback's parameters are gone by the time the reader
      // gets to the task.
      reader.Add([&, n, ok] {
        CaseResult& result = results[n];
        if (ok) {
          result.ok = ReadRow(SessionDataFile(result.storageDir), JournalPathFor(result.storageDir),
                              CaseName(cases[n]), &result.row, &result.error);
        }
        if (folders == Folders::kRemoveOnceRead) RemoveSessionFiles(result.storageDir);
      });
    };
    outcomes = engine_.RunAll(jobs, progress, ended);
  }
  for (size_t n = 0; n < cases.size(); ++n) {
    // Skipping these keeps an error that ReadRow left for a session that itself ended well.
    if (outcomes[n].ok) continue;
    results[n].error = outcomes[n].error;
    results[n].interrupted = outcomes[n].interrupted;
  }
  return results;
}

std::string KinetaExecutable() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("kineta") : self.string();
}

}  // namespace tools
