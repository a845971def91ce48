#include "tuning/sweep_rows.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <tuple>

#include "analysis/step_record.h"
#include "tuning/session_pool.h"
#include "tuning/sweep_case.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolder = "KINETA/MW/DATA/P";

bool IsDirectory(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::vector<fs::path> SortedEntries(const fs::path& dir) {
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A kept sweep: every regular file of its medium's data folder.
void CollectKept(const fs::path& dir, std::vector<SweepRow>* rows,
                 std::vector<std::string>* errors) {
  const std::string journal = JournalPathFor(dir.string());
  for (const fs::path& file : SortedEntries(dir / kDataFolder)) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) continue;
    SweepRow row;
    std::string error;
    if (ReadRow(file.string(), journal, file.filename().string(), &row, &error)) {
      rows->push_back(row);
    } else {
      errors->push_back(file.filename().string() + ": " + error);
    }
  }
}

// One storage folder a session, as a plan's commands leave them.
void CollectSessions(const fs::path& dir, std::vector<SweepRow>* rows,
                     std::vector<std::string>* errors) {
  for (const fs::path& session : SortedEntries(dir)) {
    if (!IsDirectory(session / kDataFolder)) continue;
    const std::string name = session.filename().string();
    SweepRow row;
    std::string error;
    if (ReadRow(SessionDataFile(session.string()), JournalPathFor(session.string()), name, &row,
                &error)) {
      rows->push_back(row);
    } else {
      errors->push_back(name + ": " + error + " (see " + SessionLogPath(session.string()) + ")");
    }
  }
}

}  // namespace

std::string SessionDataFile(const std::string& storageDir) {
  return storageDir + "/" + kDataFolder + "/" + kSessionFileName;
}

bool ReadRow(const std::string& dataFile, const std::string& journal, const std::string& name,
             SweepRow* row, std::string* error) {
  StepRecord record;
  if (!LoadStepRecord(dataFile, &record, error)) return false;
  const std::vector<JournalEntry> entries = LoadJournal(journal);
  const JournalEntry* entry = FindLatestEntry(entries, journal, dataFile);
  if (entry == nullptr) {
    *error = "not in the run journal " + journal;
    return false;
  }
  row->context = entry->context;
  row->run = AnalyzeRun(name, record.frames, &entry->context);
  return true;
}

bool CollectRows(const std::string& dir, std::vector<SweepRow>* rows,
                 std::vector<std::string>* errors) {
  if (!IsDirectory(dir)) return false;
  const size_t before = rows->size() + errors->size();
  if (IsDirectory(fs::path(dir) / kDataFolder)) CollectKept(dir, rows, errors);
  CollectSessions(dir, rows, errors);
  return rows->size() + errors->size() > before;
}

void SortRows(std::vector<SweepRow>* rows, Objective objective) {
  auto key = [objective](const SweepRow& r) {
    const std::optional<double> value = ObjectiveValue(r.run.metrics, objective);
    const auto& g = r.context.gains;
    return std::make_tuple(!value.has_value(),
                           value.value_or(std::numeric_limits<double>::infinity()), g[0], g[1],
                           g[2], r.context.targetDeg, r.run.file);
  };
  std::stable_sort(rows->begin(), rows->end(),
                   [&](const SweepRow& a, const SweepRow& b) { return key(a) < key(b); });
}

std::vector<AnalyzedRun> RunsOf(const std::vector<SweepRow>& rows) {
  std::vector<AnalyzedRun> runs;
  for (const SweepRow& row : rows) runs.push_back(row.run);
  return runs;
}

}  // namespace tools
