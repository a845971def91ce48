#pragma once
// What each line of a batch left in its folder, beside its storage folder
// NAME: NAME.started when a task began it (the node and the task's process
// id, "node7 4242\n"), NAME.status with the line's exit status ("0\n") when
// it ended, NAME.log with kineta's stderr. The tasks
// write these themselves, on whichever node they run, so an engine follows a
// batch by them (not by the scheduler's word) and `--collect` can tell a line
// that never ran from one that failed.

#include <string>
#include <vector>

#include "tuning/session_engine.h"

namespace tools {

enum class LineState { kPending, kRunning, kDone, kFailed };

struct LineReport {
  LineState state = LineState::kPending;
  int exitStatus = -1;   // when it ended
  std::string lastLine;  // the last line of its log, printable
};

std::string StartedPath(const std::string& folder, const std::string& name);
std::string StatusPath(const std::string& folder, const std::string& name);
std::string LogPath(const std::string& folder, const std::string& name);

// "0" to "255", with or without a line feed after it; false otherwise.
[[nodiscard]] bool ParseExitStatus(const std::string& text, int* status);

// The line's state from its files, its log's last line when it failed.
LineReport ReadLineReport(const std::string& folder, const std::string& name);

// The last non-empty line of the file at `path` (of its last 16 KiB),
// printable; empty when there is none or it cannot be read.
std::string LastLineOf(const std::string& path);

// Why a line did not end well, once its engine has ended: "never ran",
// "kineta exited with status 1: LAST LINE", "ended without an exit status
// (cancelled, killed, or its node failed)". While the scheduler still has
// tasks of its batch (`batchQueued`), a line without a status is not lost
// yet: "not started yet", "running".
std::string DescribeUnfinished(const LineReport& report, bool batchQueued = false);

// Removes what an earlier run of the line left (its result and state files),
// so a line run again (a resume, a requeued task) leaves one result.
void ClearLine(const std::string& folder, const std::string& name);

// Follows the lines of one submission by their files, rereading only those
// not ended yet.
class BatchFollower {
 public:
  BatchFollower(std::string folder, std::vector<std::string> names);
  // Rereads the unfinished lines; the counts after.
  BatchCounts Poll();
  bool AllEnded() const { return ended_ == names_.size(); }
  // How long to wait before the next Poll: 50 ms, longer the more lines are
  // still to be looked at (0.1 ms each, at most 2 s), so that following ten
  // thousand lines on a shared file system does not flood its server.
  unsigned PollMicroseconds() const;
  // One outcome per line, in order: a line not ended counts as not run;
  // `interrupted` marks those as stopped by an interrupt.
  std::vector<SessionOutcome> Outcomes(bool interrupted) const;

 private:
  std::string folder_;
  std::vector<std::string> names_;
  std::vector<LineReport> reports_;
  size_t ended_ = 0;
};

}  // namespace tools
