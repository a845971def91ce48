/*
 * Builds the JSON list of probe analyses from the data folder. Names are collected and sorted
 * first; then each file is read through the catalogue, parsed, paired with its latest journal
 * entry and analysed. A file that fails a step is skipped and the others still appear.
 */
#include "web/probe_runs.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "analysis/probe_analysis.h"
#include "analysis/probe_record.h"
#include "analysis/probe_report.h"
#include "analysis/run_journal.h"
#include "host/services/unfinished_save_name.h"

namespace web {
namespace {

namespace fs = std::filesystem;

// Without a journal entry the context keeps its defaults, so the probe is still handed to the
// analysis. Of the gains only the first three words are taken.
tools::ProbeContext ContextOf(const tools::JournalEntry* entry) {
  tools::ProbeContext context;
  if (entry == nullptr) return context;
  context.joint = entry->context.name;
  if (entry->context.hasGains) {
    const auto& g = entry->context.gains;
    context.hasGains = true;
    context.gains = {g[0], g[1], g[2]};
  }
  return context;
}

}  // namespace

nlohmann::ordered_json ProbeRunsJson(const RunsCatalog& catalog, const std::string& storageDir) {
  const std::string dataFolder = storageDir + "/KINETA/MW/DATA/P";
  std::vector<std::string> names;
  std::error_code error;
  // If the folder cannot be opened, the iterator starts at its end and the list comes out empty.
  for (const auto& entry : fs::directory_iterator(dataFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (platform::IsUnfinishedSaveName(name)) continue;
    // Links need their own test, because is_regular_file follows them to their target.
    if (entry.is_regular_file(error) && !entry.is_symlink(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  const std::vector<tools::JournalEntry> journal = tools::LoadJournal(catalog.JournalPath());
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const std::string& name : names) {
    std::string text;
    std::string why;
    tools::ProbeRecord record;
    tools::ProbeAnalysis analysis;
    if (!catalog.ReadDataFile(name, &text) || !tools::LooksLikeProbeFile(text) ||
        !tools::ParseProbeRecord(text, &record, &why)) {
      continue;
    }
    const tools::JournalEntry* entry =
        tools::FindLatestEntry(journal, catalog.JournalPath(), dataFolder + "/" + name);
    if (!tools::AnalyzeProbe(record, ContextOf(entry), &analysis, &why)) continue;
    analysis.file = name;
    nlohmann::ordered_json run = tools::ProbeJson(analysis);
    run["name"] = name;
    run["label"] = tools::ProbeGainsLabel(analysis.context);
    list.push_back(std::move(run));
  }
  return list;
}

}  // namespace web
