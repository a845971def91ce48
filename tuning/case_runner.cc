#include "tuning/case_runner.h"

#include <unistd.h>

#include <filesystem>

namespace tools {

namespace fs = std::filesystem;

std::vector<CaseResult> CaseRunner::Run(const std::vector<SweepCase>& cases,
                                        const std::string& folder,
                                        const SessionPool::Progress& progress) {
  std::vector<SessionJob> jobs;
  std::vector<CaseResult> results(cases.size());
  for (size_t n = 0; n < cases.size(); ++n) {
    results[n].storageDir = folder + "/" + CaseName(cases[n]);
    const std::vector<std::string> none;
    const size_t robot = cases[n].robot;
    jobs.push_back({results[n].storageDir, DialogueAnswers(joint_, cases[n], kSessionFileName),
                    robot < robotWords_.size() ? robotWords_[robot] : none});
  }
  const std::vector<SessionOutcome> outcomes = pool_.RunAll(jobs, progress);
  for (size_t n = 0; n < cases.size(); ++n) {
    CaseResult& result = results[n];
    if (!outcomes[n].ok) {
      result.error = outcomes[n].error;
      result.interrupted = outcomes[n].interrupted;
      continue;
    }
    result.ok = ReadRow(SessionDataFile(result.storageDir), JournalPathFor(result.storageDir),
                        CaseName(cases[n]), &result.row, &result.error);
  }
  return results;
}

std::string KinetaExecutable() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("kineta") : self.string();
}

}  // namespace tools
