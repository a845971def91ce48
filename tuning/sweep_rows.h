#pragma once
// The rows of a sweep table, read from finished sessions' storage folders:
// whether the sweep ran them itself or a batch engine ran its plan, the same
// folders give the same rows.
//
// Two layouts are read:
//   DIR/NAME/KINETA/MW/DATA/P/step with DIR/NAME.journal   one folder a session
//   DIR/KINETA/MW/DATA/P/NAME with DIR.journal              a kept sweep

#include <string>
#include <vector>

#include "analysis/metrics_report.h"
#include "analysis/run_journal.h"
#include "tuning/objective.h"

namespace tools {

struct SweepRow {
  AnalyzedRun run;     // file is the session's name, e.g. "p16_i4_d1_t30"
  RunContext context;  // joint, gains and target from the journal
};

// The data file of a session's storage folder.
std::string SessionDataFile(const std::string& storageDir);

// Analyses one data file, labelled from `journal`. False with a reason when the
// file is missing or unreadable.
[[nodiscard]] bool ReadRow(const std::string& dataFile, const std::string& journal,
                           const std::string& name, SweepRow* row, std::string* error);

// Every session found under `dir`, in name order; one line in `errors` for each
// that holds no readable data file. False when `dir` has neither layout.
[[nodiscard]] bool CollectRows(const std::string& dir, std::vector<SweepRow>* rows,
                               std::vector<std::string>* errors);

// Runs that settled first, by the objective, smallest first; then the rest;
// ties by gains and target.
void SortRows(std::vector<SweepRow>* rows, Objective objective);

// "ranked by itae_ms_s (ms*s), smallest first; runs that did not settle, hunt
// or chatter have no value and come last": the first line of a sweep table.
std::string RankingHeader(Objective objective);

std::vector<AnalyzedRun> RunsOf(const std::vector<SweepRow>& rows);

}  // namespace tools
