// What a batch engine reads back from files its tasks wrote on other nodes
// and from Slurm's commands: a manifest, a line's exit status and log,
// sbatch's and squeue's answers and the folder's list of job arrays; any
// bytes at all if a task died half-way, a file was edited or a tool printed
// something new. The input is split at NULs into those pieces. Each must be
// read or refused, never crash, and a manifest that is read must be written
// back to the very same bytes.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tuning/batch_collect.h"
#include "tuning/batch_manifest.h"
#include "tuning/batch_status.h"
#include "tuning/slurm_jobs.h"
#include "tuning/slurm_replies.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    const fs::path f =
        fs::temp_directory_path() / ("batch-files-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(f);
    return f;
  }();
  return folder;
}

std::vector<std::string> Pieces(const std::string& input, size_t count) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t n = 0; n + 1 < count; ++n) {
    const size_t end = input.find('\0', start);
    if (end == std::string::npos) break;
    pieces.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(start <= input.size() ? input.substr(start) : "");
  pieces.resize(count);
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> piece =
      Pieces(std::string(reinterpret_cast<const char*>(data), size), 6);
  std::vector<tools::ManifestLine> lines;
  std::string error;
  if (tools::ParseManifest(piece[0], &lines, &error)) {
    if (tools::FormatManifest(lines) != piece[0]) std::abort();
    for (const tools::ManifestLine& line : lines) {
      if (!tools::IsBatchLineName(line.name)) std::abort();
    }
  }
  int status = -1;
  if (tools::ParseExitStatus(piece[1], &status) && (status < 0 || status > 255)) std::abort();
  std::string id;
  if (tools::ParseJobId(piece[3], &id) && id.empty()) std::abort();
  if (tools::SbatchComplaint(piece[3]).find('\n') != std::string::npos) std::abort();
  size_t tasks = 0;
  (void)tools::ParseQueuedTasks(piece[4], &tasks);
  std::vector<std::string> ids;
  if (tools::ParseSlurmJobs(piece[5], &ids)) {
    for (const std::string& job : ids) {
      if (job.empty() || job.find_first_not_of("0123456789") != std::string::npos) std::abort();
    }
  }

  // One line's files as a task leaves them, then the folder held against a manifest.
  const std::string folder = Folder().string();
  std::ofstream(Folder() / "line.status", std::ios::binary) << piece[1];
  std::ofstream(Folder() / "line.log", std::ios::binary) << piece[2];
  const tools::LineReport report = tools::ReadLineReport(folder, "line");
  if (report.lastLine.find('\n') != std::string::npos) std::abort();
  const std::vector<tools::ManifestLine> manifest = {{"line", "true"}, {"never", "true"}};
  const tools::ManifestCheck check =
      tools::CheckAgainstManifest(folder, manifest, {}, {"line: " + piece[2]});
  if (check.missing.size() != 2 || check.problems.size() != 2) std::abort();
  return 0;
}
