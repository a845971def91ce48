/*
 * Reads saved step tests from the storage folder and turns them into table rows, the JSON of a
 * single run, or CSV. List gathers the names, loads the journal once and passes each name to Load,
 * which reads, parses and analyses the file; Find takes the same route for one name. ListJson and
 * ListCsv start from List, while RowsJson and RunJson only format runs already loaded. List and
 * Find read the files and the journal anew on each call.
 */
#include "web/runs_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "analysis/analyzed_run.h"
#include "analysis/run_journal.h"
#include "analysis/step_metrics.h"
#include "analysis/step_record.h"
#include "host/services/confined_directory.h"
#include "host/services/file_service_errors.h"
#include "host/services/medium_path.h"
#include "host/services/unfinished_save_name.h"

namespace web {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolder = "/RM/KINETA/MW/DATA/P/";
// Far beyond a data file of 256 lines: a larger file is not one.
constexpr size_t kLargestDataFile = 1 << 20;

// Reads to the end of the file, retrying when a signal interrupts. The limit is tested after each
// append, so the text can exceed it by up to one buffer before the read is given up. On false,
// `bytes` may hold a partial text that must not be used.
bool ReadAll(int fd, size_t limit, std::string* bytes) {
  bytes->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    bytes->append(buffer, static_cast<size_t>(count));
    if (bytes->size() > limit) return false;
  }
}

// The file's modification time as ISO 8601 UTC with milliseconds; "" if unknown.
std::string SavedAt(const std::string& path) {
  struct stat info {};
  // lstat looks at the name itself, so a link would report its own time and not its target's.
  if (::lstat(path.c_str(), &info) != 0) return "";
  const time_t seconds = info.st_mtim.tv_sec;
  struct tm utc {};
  if (::gmtime_r(&seconds, &utc) == nullptr) return "";
  char text[40];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  if (length == 0) return "";
  // Whole milliseconds, padded to three digits: 45678901 ns is written as .045.
  std::snprintf(text + length, sizeof text - length, ".%03ldZ", info.st_mtim.tv_nsec / 1000000);
  return text;
}

}  // namespace

RunsCatalog::RunsCatalog(std::string storageDir)
    : storageDir_(std::move(storageDir)),
      dataFolder_(storageDir_ + "/KINETA/MW/DATA/P"),
      journalPath_(tools::JournalPathFor(storageDir_)) {}

bool RunsCatalog::ReadDataFile(const std::string& name, std::string* bytes) const {
  platform::MediumPath path;
  if (platform::MediumPath::Parse(kDataFolder + name, &path) != platform::kFileOK) return false;
  // KINETA, MW, DATA and P make four and the file name the fifth; the leading RM is not counted. A
  // name such as a/b would add one more and is refused.
  if (path.Components().size() != 5) return false;  // the name is one component
  platform::ConfinedDirectory medium(storageDir_);
  platform::UniqueFd fd;
  platform::StagedReplacement unused;  // a read is never staged
  if (medium.OpenFile(path, O_RDONLY, &fd, &unused) != platform::kFileOK) return false;
  return ReadAll(fd.Get(), kLargestDataFile, bytes);
}

bool RunsCatalog::ReadJournal(std::string* bytes) const {
  // O_NOFOLLOW refuses a link in the last component, and O_NONBLOCK keeps the open from hanging on
  // a FIFO. The type is then checked on the open descriptor, so the file tested is the very file
  // that is read.
  platform::UniqueFd fd(
      ::open(journalPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) return false;
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ReadAll(fd.Get(), 64u << 20, bytes);
}

bool RunsCatalog::Load(const std::string& name, const std::vector<tools::JournalEntry>& journal,
                       CatalogedRun* run) const {
  std::string text;
  std::string error;
  // The parser writes straight into `run`, so after false its frames may be partly filled; List
  // discards such a run.
  if (!ReadDataFile(name, &text) || !tools::ParseStepRecord(text, &run->frames, &error)) {
    return false;
  }
  run->name = name;
  run->savedAt = SavedAt(dataFolder_ + "/" + name);
  const tools::JournalEntry* entry =
      tools::FindLatestEntry(journal, journalPath_, dataFolder_ + "/" + name);
  // The same analysis as `kineta analyze`, so every figure matches it.
  run->analyzed = tools::AnalyzeJournalledRun(name, run->frames, entry);
  return true;
}

std::vector<CatalogedRun> RunsCatalog::List() const {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dataFolder_, error)) {
    const std::string name = entry.path().filename().string();
    // A save still being written, or one a crash cut short, is not a run.
    if (platform::IsUnfinishedSaveName(name)) continue;
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) names.push_back(name);
  }
  // Directory order is unspecified; sorting gives the rows the same order on each call.
  std::sort(names.begin(), names.end());
  const std::vector<tools::JournalEntry> journal = tools::LoadJournal(journalPath_);
  std::vector<CatalogedRun> runs;
  for (const std::string& name : names) {
    CatalogedRun run;
    if (Load(name, journal, &run)) runs.push_back(std::move(run));
  }
  return runs;
}

bool RunsCatalog::Find(const std::string& name, CatalogedRun* run) const {
  if (platform::IsUnfinishedSaveName(name)) return false;  // not a run, as in List
  return Load(name, tools::LoadJournal(journalPath_), run);
}

nlohmann::ordered_json RunsCatalog::ListJson() const {
  return RowsJson(List());
}

nlohmann::ordered_json RunsCatalog::RowsJson(const std::vector<CatalogedRun>& runs) {
  std::vector<tools::AnalyzedRun> analyzed;
  for (const CatalogedRun& run : runs) analyzed.push_back(run.analyzed);
  // The columns are analyze's own, so the page shows what the command shows.
  // Parsed in order, so the columns keep analyze's order.
  nlohmann::ordered_json table = nlohmann::ordered_json::parse(
      tools::FormatReport(analyzed, tools::ReportFormat::kJson), nullptr, false);
  // Rows are joined to runs by index, which is right only with one row per run. If the report does
  // not parse or the counts differ, the table is emptied, and each row then carries just its name,
  // robot and save time instead of another run's figures.
  if (!table.is_array() || table.size() != runs.size()) table = nlohmann::ordered_json::array();
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (size_t i = 0; i < runs.size(); ++i) {
    nlohmann::ordered_json row = {{"name", runs[i].name}};
    // The report's columns go in before robot and saved_at, so those two win over a report column
    // of the same name.
    if (i < table.size()) row.update(table[i]);
    // The page shows this column only when the runs differ in it.
    row["robot"] = tools::DescribeOrigin(runs[i].analyzed.origin);
    row["saved_at"] = runs[i].savedAt;
    list.push_back(std::move(row));
  }
  return list;
}

nlohmann::json RunsCatalog::RunJson(const CatalogedRun& run) {
  nlohmann::json measured = nlohmann::json::array();
  nlohmann::json reference = nlohmann::json::array();
  nlohmann::json pwm = nlohmann::json::array();
  // The three arrays run in parallel: index i is the same frame in each.
  for (const tools::StepFrame& frame : run.frames) {
    measured.push_back(frame.measured);
    reference.push_back(frame.reference);
    pwm.push_back(frame.pwm);
  }
  const tools::StepMetrics& m = run.analyzed.metrics;
  return {{"name", run.name},
          {"run", run.analyzed.labelled ? tools::DescribeRun(run.analyzed.label) : ""},
          {"robot", tools::DescribeOrigin(run.analyzed.origin)},
          {"verdict", tools::VerdictText(m.verdict)},
          {"onset_ms", m.onsetMs},
          {"final_deg", m.finalDeg},
          {"band_deg", m.bandDeg},
          {"overshoot_pct", m.overshootPct},
          {"settling_ms", m.settlingMs},
          {"has_shape", tools::HasShape(m.verdict)},
          {"rise_start_ms", m.riseStartMs},
          {"rise_end_ms", m.riseEndMs},
          {"peak_ms", m.peakMs},
          {"peak_deg", m.peakDeg},
          {"saved_at", run.savedAt},
          {"start_deg", m.startDeg},
          {"target_deg", m.targetDeg},
          {"frame_ms", tools::kFrameMs},
          {"measured", measured},
          {"reference", reference},
          {"pwm", pwm}};
}

// Gives the report's CSV unchanged, without the robot and saved_at values that RowsJson sets on
// its rows.
std::string RunsCatalog::ListCsv() const {
  std::vector<tools::AnalyzedRun> analyzed;
  for (const CatalogedRun& run : List()) analyzed.push_back(run.analyzed);
  return tools::FormatReport(analyzed, tools::ReportFormat::kCsv);
}

}  // namespace web
