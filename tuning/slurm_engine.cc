#include "tuning/slurm_engine.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "analysis/printable_text.h"
#include "tuning/batch_status.h"
#include "tuning/child_command.h"
#include "tuning/interrupt_guard.h"
#include "tuning/slurm_jobs.h"
#include "tuning/slurm_replies.h"

namespace tools {
namespace {

// How often the scheduler is asked while lines are still without a status:
// often enough to notice a lost task soon, rarely enough for a busy controller.
constexpr double kQueueSeconds = 2.0;
// Once every line has its status, the last tasks leave the queue within a
// moment; asked this often until they have.
constexpr double kEndedQueueSeconds = 0.1;
// How long squeue may keep failing (the controller restarting) before the wait ends.
constexpr double kPatienceSeconds = 300.0;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "--name=value", appended piece by piece: GCC 12 at -O2 warns
// (-Werror=restrict) on const char* + std::string chains.
std::string Option(const char* name, const std::string& value) {
  std::string word = name;
  word += '=';
  word += value;
  return word;
}

// "1 task", "8 tasks".
std::string Counted(size_t count, const char* noun) {
  std::string text = std::to_string(count);
  text += ' ';
  text += noun;
  if (count != 1) text += 's';
  return text;
}

// Why sbatch refused, and where the cluster's configuration would have been
// when sbatch found none and neither SLURM_CONF nor the usual slurm.conf is there.
std::string SbatchRefusal(const std::string& text) {
  std::string why = SbatchComplaint(text);
  if (why.find("fatal:") == std::string::npos) return why;
  const char* conf = std::getenv("SLURM_CONF");
  if ((conf == nullptr || *conf == '\0') && access("/etc/slurm/slurm.conf", F_OK) != 0) {
    why +=
        " (SLURM_CONF is not set and there is no /etc/slurm/slurm.conf: run kineta where "
        "Slurm is set up, or export SLURM_CONF)";
  }
  return why;
}

std::vector<SessionOutcome> AllFailed(size_t count, const std::string& error) {
  std::vector<SessionOutcome> outcomes(count);
  for (SessionOutcome& o : outcomes) o.error = error;
  return outcomes;
}

}  // namespace

SlurmEngine::SlurmEngine(std::string kinetaPath, std::vector<std::string> runWords,
                         SlurmSettings settings)
    : BatchEngine(std::move(kinetaPath), std::move(runWords)), settings_(std::move(settings)) {}

std::vector<std::string> SlurmEngine::SbatchWords(const BatchSubmission& submission,
                                                  const SlurmSettings& settings) {
  std::string range = "0-";
  range += std::to_string(submission.tasks - 1);
  if (settings.throttle > 0) {
    range += '%';
    range += std::to_string(settings.throttle);
  }
  std::string output = submission.folder;
  output += "/slurm-%A.out";
  std::vector<std::string> words = {
      "sbatch",
      "--parsable",
      "--job-name=kineta",
      Option("--array", range),
      Option("--output", output),
      "--open-mode=append",
      Option("--cpus-per-task", std::to_string(settings.cpusPerTask))};
  if (!settings.partition.empty()) words.push_back(Option("--partition", settings.partition));
  if (!settings.account.empty()) words.push_back(Option("--account", settings.account));
  if (!settings.timeLimit.empty()) words.push_back(Option("--time", settings.timeLimit));
  words.insert(words.end(), settings.sbatchWords.begin(), settings.sbatchWords.end());
  for (const std::string& word :
       {submission.scriptPath, submission.queuePath, std::to_string(submission.bundle)}) {
    words.push_back(word);
  }
  return words;
}

std::vector<SessionOutcome> SlurmEngine::RunLines(const std::string& folder,
                                                  const std::vector<ManifestLine>& lines,
                                                  const Progress& progress) {
  if (lines.empty()) return {};
  InterruptGuard guard;
  BatchSubmission submission;
  std::string error;
  if (!PrepareSubmission(folder, lines, settings_.bundle, &submission, &error)) {
    return AllFailed(lines.size(), error);
  }
  const ChildResult submitted = RunChild(SbatchWords(submission, settings_));
  std::string id;
  if (!submitted.started || submitted.status != 0 || !ParseJobId(submitted.out, &id)) {
    const std::string why = SbatchRefusal(submitted.err.empty() ? submitted.out : submitted.err);
    return AllFailed(lines.size(), "not submitted: " + (why.empty() ? "sbatch failed" : why));
  }
  if (settings_.announce) {
    std::fprintf(stderr, "%s: submitted job array %s: %s, %s\n", settings_.label.c_str(),
                 id.c_str(), Counted(submission.tasks, "task").c_str(),
                 Counted(lines.size(), "session").c_str());
  }
  // For a --resume or --collect after this kineta is gone and the array not.
  if (!NoteSlurmJob(submission.folder, id, &error)) {
    std::fprintf(stderr, "%s: job array %s is not noted in the folder: %s\n",
                 settings_.label.c_str(), id.c_str(), PrintableText(error).c_str());
  }
  BatchFollower follower(submission.folder, submission.names);
  double asked = Now();
  double answered = asked;
  for (;;) {
    if (InterruptGuard::Interrupted()) {
      const ChildResult cancelled = RunChild({"scancel", id});
      std::fprintf(stderr, "%s: interrupted: cancelled job array %s (scancel %s)%s\n",
                   settings_.label.c_str(), id.c_str(), id.c_str(),
                   cancelled.status == 0 ? "" : ", which failed: run it yourself");
      break;
    }
    const BatchCounts counts = follower.Poll();
    if (progress) progress(counts);
    const double since = Now() - asked;
    if ((follower.AllEnded() && since >= kEndedQueueSeconds) || since >= kQueueSeconds) {
      asked = Now();
      bool queued = true;
      if (SlurmJobQueued(id, &queued, &error)) {
        answered = asked;
        if (!queued) break;
      } else if (asked - answered > kPatienceSeconds) {
        std::fprintf(stderr, "%s: stopped following job array %s: %s\n", settings_.label.c_str(),
                     id.c_str(), PrintableText(error).c_str());
        break;
      }
    }
    usleep(follower.PollMicroseconds());
  }
  const BatchCounts counts = follower.Poll();
  if (progress) progress(counts);
  return follower.Outcomes(InterruptGuard::Interrupted());
}

}  // namespace tools
