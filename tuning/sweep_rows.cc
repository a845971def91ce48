#include "tuning/sweep_rows.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <tuple>

#include "analysis/step_record.h"
#include "host/services/unfinished_save_name.h"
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

// The row of a loaded recording, labelled from `entries`, the entries of `journal`.
bool LabelRow(const StepRecord& record, const std::vector<JournalEntry>& entries,
              const std::string& journal, const std::string& name, SweepRow* row,
              std::string* error) {
  const JournalEntry* entry = FindLatestEntry(entries, journal, record.path);
  if (entry == nullptr) {
    *error = "not in the run journal " + journal;
    return false;
  }
  row->context = entry->context;
  row->run = AnalyzeJournalledRun(name, record.frames, entry);
  return true;
}

// A data file of a collected folder: read only if it lies inside the folder,
// so a symlink out is neither read nor quoted in an error. A session's own
// journal lies inside the folder too and is read the same way; a kept sweep's
// lies beside it (`journalInside` empty).
bool ReadRowInside(const fs::path& dir, const std::string& relative, const std::string& journal,
                   const std::string& journalInside, const std::string& name, SweepRow* row,
                   std::string* error) {
  StepRecord record;
  if (!LoadStepRecordInside(dir.string(), relative, &record, error)) return false;
  const std::vector<JournalEntry> entries =
      journalInside.empty() ? LoadJournal(journal) : LoadJournalInside(dir.string(), journalInside);
  return LabelRow(record, entries, journal, name, row, error);
}

// A kept sweep: every file of its medium's data folder that is no folder (a
// fifo or device there is named as such).
void CollectKept(const fs::path& dir, std::vector<SweepRow>* rows,
                 std::vector<std::string>* errors) {
  const std::string journal = JournalPathFor(dir.string());
  for (const fs::path& file : SortedEntries(dir / kDataFolder)) {
    if (IsDirectory(file)) continue;
    if (platform::IsUnfinishedSaveName(file.filename().string())) continue;  // not a run
    SweepRow row;
    std::string error;
    const std::string name = file.filename().string();
    if (ReadRowInside(dir, std::string(kDataFolder) + "/" + name, journal, "", name, &row,
                      &error)) {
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
    if (ReadRowInside(dir, name + "/" + kDataFolder + "/" + kSessionFileName,
                      JournalPathFor(session.string()), name + ".journal", name, &row, &error)) {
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
  return LoadStepRecord(dataFile, &record, error) &&
         LabelRow(record, LoadJournal(journal), journal, name, row, error);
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

std::string RankingHeader(Objective objective) {
  return std::string("ranked by ") + ObjectiveColumn(objective) + " (" + ObjectiveUnit(objective) +
         "), smallest first; runs that did not settle, hunt or chatter have no value and come "
         "last";
}

std::vector<AnalyzedRun> RunsOf(const std::vector<SweepRow>& rows) {
  std::vector<AnalyzedRun> runs;
  for (const SweepRow& row : rows) runs.push_back(row.run);
  return runs;
}

}  // namespace tools
