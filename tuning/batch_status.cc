/*
 * Tells how the lines of a batch stand from the files beside their storage folders: NAME.started,
 * NAME.status and NAME.log. ReadLineReport turns these into a state, and DescribeUnfinished puts a
 * state into words. BatchFollower keeps one report per name: Poll refreshes those that have not
 * ended, and Outcomes turns the latest reports into results. Outcomes reads no files, so a last
 * Poll must come before it.
 */
#include "tuning/batch_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "analysis/printable_text.h"
#include "analysis/run_journal.h"
#include "host/files/bounded_file.h"

namespace tools {
namespace {

constexpr size_t kStatusBytes = 64;
constexpr off_t kLogTailBytes = 16 * 1024;

bool Exists(const std::string& path) {
  // lstat does not follow a link, so even a dangling one counts as existing.
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// The last `kLogTailBytes` of a regular file, or nothing.
std::string Tail(const std::string& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOFOLLOW refuses a
  // symbolic link as the last part of the path.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  std::string text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // A log of 20000 bytes is read from offset 3616, which leaves 16384.
    const off_t from = info.st_size > kLogTailBytes ? info.st_size - kLogTailBytes : 0;
    text.resize(static_cast<size_t>(info.st_size - from));
    const ssize_t n = pread(fd, text.data(), text.size(), from);
    // The file may have shrunk since fstat, so only the bytes really read are kept; an error
    // leaves none.
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  close(fd);
  return text;
}

}  // namespace

std::string StartedPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".started";
}

std::string StatusPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".status";
}

std::string LogPath(const std::string& folder, const std::string& name) {
  return folder + "/" + name + ".log";
}

// Accepts one to three digits up to 255 with at most one line feed after them: "0\n" is 0, while
// "", "256" and "-1" are refused. *status is written only on success.
bool ParseExitStatus(const std::string& text, int* status) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '\n') digits.pop_back();
  if (digits.empty() || digits.size() > 3) return false;
  int value = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  if (value > 255) return false;
  *status = value;
  return true;
}

std::string LastLineOf(const std::string& path) {
  const std::string text = Tail(path);
  // Searches backwards past empty lines. In "a\nb\n\n", `end` goes from 5 to 4 to 3, where the
  // piece from 2 to 3 is "b".
  size_t end = text.size();
  while (end > 0) {
    const size_t start = text.find_last_of('\n', end - 1);
    const size_t from = start == std::string::npos ? 0 : start + 1;
    if (end > from) return PrintableText(text.substr(from, end - from));
    if (start == std::string::npos) break;
    end = start;
  }
  return "";
}

LineReport ReadLineReport(const std::string& folder, const std::string& name) {
  LineReport report;
  std::string text;
  std::string reason;
  // The status file is looked at first, so a line that has both files counts as ended and not as
  // running.
  if (platform::ReadBoundedFile(StatusPath(folder, name), kStatusBytes, &text, &reason)) {
    if (ParseExitStatus(text, &report.exitStatus) && report.exitStatus == 0) {
      report.state = LineState::kDone;
      return report;
    }
    // A status file whose content does not parse counts as failed too, just like a status other
    // than 0.
    report.state = LineState::kFailed;
    report.lastLine = LastLineOf(LogPath(folder, name));
    return report;
  }
  if (Exists(StartedPath(folder, name))) {
    // The files alone cannot tell a live line from one that was killed; DescribeUnfinished decides
    // that by `batchQueued`.
    report.state = LineState::kRunning;
    report.lastLine = LastLineOf(LogPath(folder, name));
  }
  return report;
}

std::string DescribeUnfinished(const LineReport& report, bool batchQueued) {
  std::string text;
  switch (report.state) {
    case LineState::kPending:
      return batchQueued ? "not started yet" : "never ran";
    case LineState::kRunning:
      text = batchQueued ? "running"
                         : "ended without an exit status (cancelled, killed, or its node failed)";
      break;
    case LineState::kDone:
      return "ran to its end but left no data file";
    case LineState::kFailed:
      // ParseExitStatus yields only 0 to 255, so a negative value means that no status was parsed.
      if (report.exitStatus < 0) {
        text = "left an exit status file that holds no exit status";
      } else if (report.exitStatus > 128) {
        // Shells report death by a signal as 128 plus its number, so 137 means signal 9.
        text = "kineta ended by signal " + std::to_string(report.exitStatus - 128);
      } else {
        text = "kineta exited with status " + std::to_string(report.exitStatus);
      }
      break;
  }
  return report.lastLine.empty() ? text : text + ": " + report.lastLine;
}

void ClearLine(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  // Errors are collected here and ignored: files that do not exist are normal, and a failed
  // removal does not stop the rest.
  std::error_code ec;
  const std::string storage = folder + "/" + name;
  fs::remove_all(storage, ec);
  for (const std::string& path : {JournalPathFor(storage), StatusPath(folder, name),
                                  StartedPath(folder, name), LogPath(folder, name)}) {
    fs::remove(path, ec);
  }
}

// The reports are sized from the member, as the parameter has been moved from. So names_ must be
// declared before reports_.
BatchFollower::BatchFollower(std::string folder, std::vector<std::string> names)
    : folder_(std::move(folder)), names_(std::move(names)), reports_(names_.size()) {}

BatchCounts BatchFollower::Poll() {
  BatchCounts counts;
  for (size_t n = 0; n < names_.size(); ++n) {
    LineReport& report = reports_[n];
    // Done and failed are final: such a line is not read again, and its stored report still goes
    // into the counts.
    const bool ended = report.state == LineState::kDone || report.state == LineState::kFailed;
    if (!ended) {
      report = ReadLineReport(folder_, names_[n]);
      // Reached at most once per line with an ended state, so ended_ never exceeds the number of
      // names.
      if (report.state == LineState::kDone || report.state == LineState::kFailed) ++ended_;
    }
    switch (report.state) {
      case LineState::kPending:
        ++counts.pending;
        break;
      case LineState::kRunning:
        ++counts.running;
        break;
      case LineState::kDone:
        ++counts.done;
        break;
      case LineState::kFailed:
        ++counts.failed;
        break;
    }
  }
  return counts;
}

unsigned BatchFollower::PollMicroseconds() const {
  constexpr size_t kLeast = 50000;
  constexpr size_t kMost = 2000000;
  constexpr size_t kPerLine = 100;
  // 100 microseconds per line still open, kept between 0.05 and 2 seconds: 1000 open lines give
  // 0.1 seconds, and 500 or fewer give the minimum.
  const size_t wait = (names_.size() - ended_) * kPerLine;
  return static_cast<unsigned>(std::clamp(wait, kLeast, kMost));
}

std::vector<SessionOutcome> BatchFollower::Outcomes(bool interrupted) const {
  std::vector<SessionOutcome> outcomes(names_.size());
  for (size_t n = 0; n < names_.size(); ++n) {
    const LineReport& report = reports_[n];
    outcomes[n].ok = report.state == LineState::kDone;
    if (outcomes[n].ok) continue;
    outcomes[n].error = DescribeUnfinished(report);
    // A line that failed by itself is not put down to the interruption.
    outcomes[n].interrupted = interrupted && report.state != LineState::kFailed;
  }
  return outcomes;
}

}  // namespace tools
