#pragma once
// One analysed recording: AnalyzeRun turns a data file's frames and its
// journal label into every column a report shows (metrics_report.h writes a
// list of them as a table, CSV or JSON). Sweeps, the workbench and analyze
// all build their rows here, so a figure means the same wherever it appears.

#include <string>
#include <vector>

#include "analysis/run_journal.h"
#include "analysis/step_metrics.h"
#include "analysis/test_loads.h"

namespace tools {

struct AnalyzedRun {
  std::string file;
  bool labelled = false;  // the journal knew the file
  RunContext label;
  RunOrigin origin;  // the robot and seed it ran on, if the journal says
  StepMetrics metrics;
  TestLoads loads;  // the tested joint's torques
};

// `label` may be null: a file the journal does not know. A label whose target
// differs from the one requested adds the flag clamped.
AnalyzedRun AnalyzeRun(const std::string& file, const std::vector<StepFrame>& frames,
                       const RunContext* label);

// The same with the journal's whole entry (may be null): its label and origin.
AnalyzedRun AnalyzeJournalledRun(const std::string& file, const std::vector<StepFrame>& frames,
                                 const JournalEntry* entry);

// True when a run's loads came from the body: a report then shows the loads
// of every run, those of the joints physics estimated from their duty.
bool AnyLoadsMeasured(const std::vector<AnalyzedRun>& runs);

// True when runs whose origin is known came from more than one robot (or
// seed): then each run's origin should be shown beside it.
bool OriginsDiffer(const std::vector<AnalyzedRun>& runs);

}  // namespace tools
