/*
 * Keeps a folder's list of submitted job ids and asks squeue which of them still have tasks.
 * NoteSlurmJob appends one id, and ReadSlurmJobs loads the list back through ParseSlurmJobs.
 * QueuedSlurmJobs puts such ids to SlurmJobQueued one at a time. A false return means no answer,
 * not "nothing queued", so callers must check it before they use the result.
 */
#include "tuning/slurm_jobs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files/bounded_file.h"
#include "tuning/batch_submission.h"
#include "tuning/child_command.h"
#include "tuning/slurm_replies.h"

namespace tools {
namespace {

// Far more arrays than one folder is ever resumed into.
constexpr size_t kMaxJobsFileBytes = 64 * 1024;

std::string JobsPath(const std::string& folder) {
  return folder + "/" + kSlurmJobsFile;
}

}  // namespace

bool NoteSlurmJob(const std::string& folder, const std::string& id, std::string* error) {
  const std::string path = JobsPath(folder);
  // O_APPEND keeps the ids of earlier submissions, and O_NOFOLLOW makes the open fail if the
  // list's name is a symlink.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string line = id + "\n";
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  if (!written) *error = path + ": " + std::strerror(errno);
  close(fd);
  return written;
}

bool ParseSlurmJobs(const std::string& text, std::vector<std::string>* ids) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    std::string id;
    // ParseJobId alone would take "123;cluster", so the semicolon is refused first. A blank line
    // fails too, as it has no digits. One bad line rejects the whole list and leaves `ids` as it
    // was.
    if (word.find(';') != std::string::npos || !ParseJobId(word, &id)) return false;
    found.push_back(id);
  }
  *ids = std::move(found);
  return true;
}

bool ReadSlurmJobs(const std::string& folder, std::vector<std::string>* ids, std::string* error) {
  ids->clear();
  const std::string path = JobsPath(folder);
  if (access(path.c_str(), F_OK) != 0) return true;
  std::string text;
  std::string reason;
  if (!platform::ReadBoundedFile(path, kMaxJobsFileBytes, &text, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  if (!ParseSlurmJobs(text, ids)) {
    *error = path + ": not a list of job ids, one a line";
    return false;
  }
  return true;
}

bool SlurmJobQueued(const std::string& id, bool* queued, std::string* error) {
  std::string jobs = "--jobs=";
  jobs += id;
  const ChildResult r = RunChild({"squeue", "--noheader", "--array", jobs, "-o", "%T"});
  size_t tasks = 0;
  if (r.started && r.status == 0 && ParseQueuedTasks(r.out, &tasks)) {
    *queued = tasks > 0;
    return true;
  }
  // squeue fails for an id the controller no longer knows, which here is an answer: nothing is
  // queued. Other failures leave `queued` unset.
  if (r.started && r.err.find("Invalid job id") != std::string::npos) {
    *queued = false;
    return true;
  }
  *error = "squeue: " + FirstLineOf(r.err.empty() ? r.out : r.err);
  return false;
}

bool QueuedSlurmJobs(const std::vector<std::string>& ids, std::vector<std::string>* queued,
                     std::string* error) {
  queued->clear();
  for (const std::string& id : ids) {
    bool still = false;
    // One failed query ends the loop, so `queued` may then hold only part of the answer.
    if (!SlurmJobQueued(id, &still, error)) return false;
    if (still) queued->push_back(id);
  }
  return true;
}

}  // namespace tools
