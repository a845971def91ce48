#pragma once
// Renders the metrics of several runs as an aligned table, CSV or JSON.

#include <string>
#include <vector>

#include "tools/step_metrics.h"

namespace tools {

struct AnalyzedRun {
  std::string file;
  std::string run;  // the journal's description, may be empty
  StepMetrics metrics;
};

enum class ReportFormat { kTable, kCsv, kJson };

std::string FormatReport(const std::vector<AnalyzedRun>& runs, ReportFormat format);

}  // namespace tools
