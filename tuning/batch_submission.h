#pragma once
// One submission of lines to a batch engine: the lines in a queue file of
// the batch folder beside the task script that runs them, and whatever an
// earlier run of those lines left removed first, so that what the engine's
// tasks write is all that counts.

#include <string>
#include <vector>

#include "tuning/batch_manifest.h"

namespace tools {

struct BatchSubmission {
  std::string folder;      // where every session's storage folder lies
  std::string queuePath;   // this submission's lines
  std::string scriptPath;  // the task script
  std::vector<std::string> names;
  size_t bundle = 1;  // lines a task
  size_t tasks = 0;
};

// Writes the queue and the script for `lines`; false with a reason when a
// file cannot be written.
[[nodiscard]] bool PrepareSubmission(const std::string& folder,
                                     const std::vector<ManifestLine>& lines, size_t bundle,
                                     BatchSubmission* submission, std::string* error);

// The first line of a batch engine's output that says something, for an error.
std::string FirstLineOf(const std::string& text);

}  // namespace tools
