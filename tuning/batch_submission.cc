/*
 * Lays out what a batch's tasks need in its folder: traces of earlier runs of the named lines go
 * first, then the script is written, then the queue. The paths, names and task count are gathered
 * in the BatchSubmission. Names are appended to it, so hand in a fresh one.
 */
#include "tuning/batch_submission.h"

#include <sys/stat.h>

#include "analysis/printable_text.h"
#include "tuning/batch_status.h"
#include "tuning/batch_task_script.h"

namespace tools {
namespace {

// kineta-queue-1.tsv, -2, ...: the first not taken, so a resume does not
// rewrite the queue of tasks that may still be reading it.
std::string FreeQueuePath(const std::string& folder) {
  for (size_t n = 1;; ++n) {
    const std::string path = folder + "/kineta-queue-" + std::to_string(n) + ".tsv";
    struct stat info {};
    // lstat, so even a dangling symlink counts as taken.
    if (lstat(path.c_str(), &info) != 0) return path;
  }
}

}  // namespace

bool PrepareSubmission(const std::string& folder, const std::vector<ManifestLine>& lines,
                       size_t bundle, BatchSubmission* submission, std::string* error) {
  submission->folder = folder;
  submission->bundle = bundle < 1 ? 1 : bundle;
  for (const ManifestLine& line : lines) {
    submission->names.push_back(line.name);
    ClearLine(folder, line.name);
  }
  // Rounded up, so a short last bundle gets its task: 10 lines in bundles of 4 give (10 + 3) / 4 =
  // 3.
  submission->tasks = (lines.size() + submission->bundle - 1) / submission->bundle;
  submission->scriptPath = folder + "/" + kTaskScriptFile;
  submission->queuePath = FreeQueuePath(folder);
  return WriteFileAtomically(submission->scriptPath, TaskScript(), error) &&
         WriteFileAtomically(submission->queuePath, FormatManifest(lines), error);
}

std::string FirstLineOf(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) return PrintableText(text.substr(start, end - start));
    start = end + 1;
  }
  return "";
}

}  // namespace tools
