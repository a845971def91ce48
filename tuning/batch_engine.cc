/*
 * Turns session jobs into named shell lines and hands them to RunLines, which a derived engine
 * supplies. LinesOf checks the whole batch first, so a single bad job means that nothing runs and
 * each job gets the same error. Outcomes are matched to jobs by position, so the lines keep the
 * order of the jobs.
 */
#include "tuning/batch_engine.h"

#include "analysis/printable_text.h"
#include "tuning/sweep_plan.h"

namespace tools {

bool BatchEngine::LinesOf(const std::vector<SessionJob>& jobs, std::string* folder,
                          std::vector<ManifestLine>* lines, std::string* error) const {
  if (!CheckPlanWord("kineta's own path", kinetaPath_, error)) return false;
  for (const SessionJob& job : jobs) {
    const size_t slash = job.storageDir.find_last_of('/');
    // "out/s1" splits into "out" and "s1"; a bare "s1" belongs to folder ".".
    const std::string parent = slash == std::string::npos ? "." : job.storageDir.substr(0, slash);
    const std::string name = job.storageDir.substr(slash == std::string::npos ? 0 : slash + 1);
    // The first job sets the folder for all others, so `lines` must be empty on entry.
    if (lines->empty()) *folder = parent;
    if (parent != *folder || !IsBatchLineName(name)) {
      *error = "the sessions of a batch must be named folders of one folder: " +
               PrintableText(job.storageDir);
      return false;
    }
    // The engine's common words come before the job's own.
    std::vector<std::string> words = runWords_;
    words.insert(words.end(), job.runWords.begin(), job.runWords.end());
    if (!CheckPlanWord("the folder", job.storageDir, error)) return false;
    for (const std::string& word : words) {
      if (!CheckPlanWord("a word of kineta run", word, error)) return false;
    }
    lines->push_back({name, SessionCommand(kinetaPath_, job.storageDir, job.answers, words)});
  }
  return true;
}

std::vector<SessionOutcome> BatchEngine::RunAll(const std::vector<SessionJob>& jobs,
                                                const Progress& progress, const Ended& ended) {
  std::string folder;
  std::vector<ManifestLine> lines;
  std::string error;
  if (!LinesOf(jobs, &folder, &lines, &error)) {
    std::vector<SessionOutcome> outcomes(jobs.size());
    for (SessionOutcome& o : outcomes) o.error = error;
    return outcomes;
  }
  const std::vector<SessionOutcome> outcomes = RunLines(folder, lines, progress);
  if (ended) {
    // Called only after RunLines has returned for the whole batch, in job order.
    for (size_t n = 0; n < outcomes.size(); ++n) ended(n, outcomes[n]);
  }
  return outcomes;
}

}  // namespace tools
