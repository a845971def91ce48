/*
 * Runs a batch of manifest lines as tasks of one GNU parallel child process. RunLines prepares the
 * submission, starts parallel with the words of ParallelWords, then alternates between checking on
 * the child and polling the follower for progress. The follower also supplies the outcomes; the
 * child's exit status only helps explain lines that never ran.
 */
#include "tuning/parallel_engine.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tuning/batch_status.h"
#include "tuning/batch_submission.h"
#include "tuning/child_command.h"
#include "tuning/interrupt_guard.h"

namespace tools {
namespace {

// One outcome per line is owed even when nothing could start.
std::vector<SessionOutcome> AllFailed(size_t count, const std::string& error) {
  std::vector<SessionOutcome> outcomes(count);
  for (SessionOutcome& o : outcomes) o.error = error;
  return outcomes;
}

}  // namespace

ParallelEngine::ParallelEngine(std::string kinetaPath, std::vector<std::string> runWords,
                               ParallelSettings settings)
    : BatchEngine(std::move(kinetaPath), std::move(runWords)), settings_(std::move(settings)) {}

// With -j 0 GNU parallel runs as many tasks as it can, so a job count below 1 becomes 1.
std::vector<std::string> ParallelEngine::ParallelWords(const std::string& scriptPath,
                                                       const std::string& queuePath,
                                                       const std::string& joblogPath,
                                                       const ParallelSettings& settings,
                                                       size_t tasks) {
  // --quote: parallel hands its command to a shell; each of our words stays one.
  std::vector<std::string> words = {"parallel",
                                    "--will-cite",
                                    "--quote",
                                    "--joblog",
                                    joblogPath,
                                    "-j",
                                    std::to_string(settings.jobs < 1 ? 1 : settings.jobs),
                                    "sh",
                                    scriptPath,
                                    queuePath,
                                    std::to_string(settings.bundle),
                                    ":::"};
  // Parallel appends one of these numbers to the command for each task: 3 tasks give ::: 0 1 2,
  // and the script gets the number as its last argument.
  for (size_t task = 0; task < tasks; ++task) words.push_back(std::to_string(task));
  return words;
}

std::vector<SessionOutcome> ParallelEngine::RunLines(const std::string& folder,
                                                     const std::vector<ManifestLine>& lines,
                                                     const Progress& progress) {
  if (lines.empty()) return {};
  InterruptGuard guard;
  BatchSubmission submission;
  std::string error;
  if (!PrepareSubmission(folder, lines, settings_.bundle, &submission, &error)) {
    return AllFailed(lines.size(), error);
  }
  const std::string log = submission.folder + "/kineta-parallel.log";
  const pid_t pid = StartChild(
      ParallelWords(submission.scriptPath, submission.queuePath,
                    submission.folder + "/kineta-joblog.txt", settings_, submission.tasks),
      log, &error);
  if (pid < 0) return AllFailed(lines.size(), "GNU parallel: " + error);
  BatchFollower follower(submission.folder, submission.names);
  bool told = false;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the child runs, so the loop can go on to interrupts and progress.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    // `told` limits this to one signal; the loop then keeps waiting for the child to end.
    if (InterruptGuard::Interrupted() && !told) {
      kill(pid, SIGTERM);  // our own child: start no new task
      told = true;
    }
    const BatchCounts counts = follower.Poll();
    if (progress) progress(counts);
    usleep(follower.PollMicroseconds());
  }
  // Statuses may have changed between the last poll and the child's end, so they are read once
  // more before the outcomes are taken.
  const BatchCounts counts = follower.Poll();
  if (progress) progress(counts);
  std::vector<SessionOutcome> outcomes = follower.Outcomes(InterruptGuard::Interrupted());
  // parallel itself failed (not a task): its own line says why.
  const int code = ExitCode(status);
  // GNU parallel exits with the number of failed tasks up to 100, and with 101 for more: 3 means
  // three failed tasks.
  if (code > 101) {
    const std::string last = LastLineOf(log);
    for (SessionOutcome& o : outcomes) {
      if (!o.ok && o.error == "never ran") o.error = "never ran: GNU parallel: " + last;
    }
  }
  return outcomes;
}

}  // namespace tools
