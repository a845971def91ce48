/*
 * Turns folders of kept step tests into the JSON that the page lists and draws. ListJson, GridJson
 * and FindRun each resolve a name through GridFolder, then read that folder anew; the only state
 * is the results path, so a folder may vanish between two calls. A folder that ReadKeptSearch
 * accepts is shown as a search, and the rest as plain grids made from their runs and journal.
 */
#include "web/grid_results.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "analysis/run_journal.h"
#include "host/services/unfinished_save_name.h"
#include "tuning/kept_search.h"
#include "web/search_grid.h"

namespace web {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDataFolder = "KINETA/MW/DATA/P";

// A kept sweep's folder: a real folder (no symlink) holding a data folder.
bool IsKeptResult(const fs::path& folder) {
  // lstat looks at the entry itself, so a link to a kept folder is turned away; any error counts
  // as no.
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  std::error_code ec;
  return fs::is_directory(folder / kDataFolder, ec);
}

// Counts finished regular files only, leaving out links and half-written saves. A data folder that
// cannot be opened counts as 0.
size_t CountRuns(const fs::path& folder) {
  size_t count = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder / kDataFolder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!platform::IsUnfinishedSaveName(name) && entry.is_regular_file(ec) &&
        !entry.is_symlink(ec)) {
      ++count;
    }
  }
  return count;
}

// The gains and target a sweep's case name gives ("p16_i4_d1_t30", "..._r2"),
// for a kept folder whose journal did not come with it.
void GainsFromCaseName(const std::string& name, nlohmann::ordered_json* cell) {
  int p = 0;
  int i = 0;
  int d = 0;
  int target = 0;
  int used = 0;
  // %n records how far the match got but does not add to sscanf's count, so a full match gives 4.
  // For "p16_i4_d1_t30_r2" the rest is "_r2" and passes; "p16_i4_d1_t30x" leaves "x" and changes
  // nothing.
  if (std::sscanf(name.c_str(), "p%d_i%d_d%d_t%d%n", &p, &i, &d, &target, &used) != 4) return;
  const std::string rest = name.substr(static_cast<size_t>(used));
  if (!rest.empty() && rest.rfind("_r", 0) != 0) return;
  // Indexing a missing key adds it as null, so absent and null values are both filled, while
  // values already in the row win.
  if ((*cell)["p"].is_null()) (*cell)["p"] = p;
  if ((*cell)["i"].is_null()) (*cell)["i"] = i;
  if ((*cell)["d"].is_null()) (*cell)["d"] = d;
  if ((*cell)["target_deg"].is_null()) (*cell)["target_deg"] = target;
}

}  // namespace

// With a trailing slash filename() would be empty and the folder would lose its own name; a lone
// "/" is kept.
GridResults::GridResults(std::string resultsDir) : resultsDir_(std::move(resultsDir)) {
  while (resultsDir_.size() > 1 && resultsDir_.back() == '/') resultsDir_.pop_back();
}

std::vector<std::string> GridResults::Names() const {
  std::vector<std::string> names;
  if (resultsDir_.empty()) return names;
  if (IsKeptResult(resultsDir_)) names.push_back(fs::path(resultsDir_).filename().string());
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(resultsDir_, ec)) {
    const std::string name = entry.path().filename().string();
    // Hidden: a sweep's own work folder while it runs.
    if (name.empty() || name[0] == '.' || name == "KINETA") continue;
    if (IsKeptResult(entry.path())) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  // The results folder and a folder inside it may share a name; it is listed once, and GridFolder
  // picks the inner one.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool GridResults::Taken(const std::string& name) const {
  std::error_code ec;
  const fs::path folder = fs::path(resultsDir_) / name;
  // symlink_status does not follow links, so even a dangling link takes the name, as does a
  // leftover journal or log.
  return fs::exists(fs::symlink_status(folder, ec)) ||
         fs::exists(fs::symlink_status(folder.string() + ".journal", ec)) ||
         fs::exists(fs::symlink_status(folder.string() + ".log", ec));
}

bool GridResults::GridFolder(const std::string& name, std::string* folder) const {
  // An empty name would join to the results folder itself.
  if (resultsDir_.empty() || name.empty() || name[0] == '.') return false;
  const fs::path inside = fs::path(resultsDir_) / name;
  if (IsKeptResult(inside)) {
    *folder = inside.string();
    return true;
  }
  if (name == fs::path(resultsDir_).filename().string() && IsKeptResult(resultsDir_)) {
    *folder = resultsDir_;
    return true;
  }
  return false;
}

nlohmann::json GridResults::ListJson() const {
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& name : Names()) {
    std::string folder;
    // Skips a name whose folder no longer resolves, such as one removed since Names ran.
    if (!GridFolder(name, &folder)) continue;
    tools::KeptSearch search;
    std::string unread;
    if (tools::ReadKeptSearch(folder, &search, &unread)) {
      // A search's cells are its gain sets.
      list.push_back({{"name", name},
                      {"cells", search.sets.size()},
                      {"joint", search.joint},
                      {"search", true}});
      continue;
    }
    // The joint of its first journal line: a grid is of one joint.
    const std::vector<tools::JournalEntry> journal =
        tools::LoadJournal(tools::JournalPathFor(folder));
    const std::string joint = journal.empty() ? "" : tools::JointLabel(journal.front().context);
    list.push_back({{"name", name}, {"cells", CountRuns(folder)}, {"joint", joint}});
  }
  return list;
}

bool GridResults::GridJson(const std::string& name, tools::Objective objective,
                           nlohmann::ordered_json* grid) const {
  std::string folder;
  if (!GridFolder(name, &folder)) return false;
  const std::vector<CatalogedRun> runs = RunsCatalog(folder).List();
  nlohmann::ordered_json cells = RunsCatalog::RowsJson(runs);
  tools::KeptSearch search;
  std::string unread;
  if (tools::ReadKeptSearch(folder, &search, &unread)) {
    // The gains must be filled in before SearchGridOf, which is given these rows.
    for (size_t n = 0; n < runs.size() && n < cells.size(); ++n) {
      GainsFromCaseName(runs[n].name, &cells[n]);
    }
    SearchGrid searched = SearchGridOf(search, runs, cells, objective);
    *grid = {{"name", name},
             {"objective", tools::ObjectiveName(objective)},
             {"objective_column", tools::ObjectiveColumn(objective)},
             {"objective_unit", tools::ObjectiveUnit(objective)},
             {"best", searched.best},
             {"search",
              {{"joint", search.joint},
               {"objective", tools::ObjectiveName(search.objective)},
               {"targets", search.targets},
               {"robots", search.robots}}},
             {"cells", std::move(searched.cells)}};
    return true;
  }
  nlohmann::json best = nullptr;
  double bestValue = 0;
  for (size_t n = 0; n < runs.size() && n < cells.size(); ++n) {
    const std::optional<double> value = tools::ObjectiveValue(runs[n].analyzed.metrics, objective);
    cells[n]["objective"] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    GainsFromCaseName(runs[n].name, &cells[n]);
    // The lowest value wins, and the strict comparison keeps the first run on a tie: 3.0, none,
    // 2.5, 2.5 makes the third run best. The null check lets the first value in, whatever
    // bestValue starts as.
    if (value && (best.is_null() || *value < bestValue)) {
      best = runs[n].name;
      bestValue = *value;
    }
  }
  *grid = {{"name", name},
           {"objective", tools::ObjectiveName(objective)},
           {"objective_column", tools::ObjectiveColumn(objective)},
           {"objective_unit", tools::ObjectiveUnit(objective)},
           {"best", best},
           {"cells", cells}};
  return true;
}

bool GridResults::FindRun(const std::string& grid, const std::string& run,
                          CatalogedRun* found) const {
  std::string folder;
  return GridFolder(grid, &folder) && RunsCatalog(folder).Find(run, found);
}

}  // namespace web
