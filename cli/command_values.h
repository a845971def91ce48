#pragma once
// The options `kineta sweep` and `kineta tune` share beyond a case's own
// values (tuning/case_values.h), checked the same way: each check gives one
// line that names the option and what is wrong.

#include <string>
#include <vector>

#include "analysis/metrics_report.h"
#include "tuning/case_values.h"

namespace tools {

// 1 or more; `jobs` untouched when `text` is empty.
[[nodiscard]] bool ParseJobs(const std::string& text, int* jobs, std::string* error);
[[nodiscard]] bool ParseReportFormat(const std::string& text, ReportFormat* format,
                                     std::string* error);

}  // namespace tools
