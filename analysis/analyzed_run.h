#pragma once
// One analysed recording: AnalyzeRun turns a data file's frames and its
// journal label into every column a report shows (metrics_report.h writes a
// list of them as a table, CSV or JSON). Sweeps, the workbench and analyze
// all build their rows here, so a figure means the same wherever it appears.

#include <string>
#include <vector>

#include "analysis/run_journal.h"
#include "analysis/step_metrics.h"

namespace tools {

struct AnalyzedRun {
  std::string file;
  bool labelled = false;  // the journal knew the file
  RunContext label;
  StepMetrics metrics;
};

// `label` may be null: a file the journal does not know. A label whose target
// differs from the one requested adds the flag clamped.
AnalyzedRun AnalyzeRun(const std::string& file, const std::vector<StepFrame>& frames,
                       const RunContext* label);

}  // namespace tools
