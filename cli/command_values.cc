/*
 * Turns the --jobs and --format texts into values; a refused text gives a one-line message and
 * leaves the caller's value alone.
 */
#include "cli/command_values.h"

#include <algorithm>

#include "cli/argument_reader.h"

namespace tools {

// No more sessions at once than this, whatever the machine: each is three processes.
constexpr long kMaxJobs = 1024;

bool ParseJobs(const std::string& text, int* jobs, std::string* error) {
  // With no text the caller's default stays but is capped, so it obeys the same limit as a typed
  // number: 2000 becomes 1024.
  if (text.empty()) {
    *jobs = static_cast<int>(std::min<long>(*jobs, kMaxJobs));
    return true;
  }
  long value = 0;
  if (!ParseBoundedInt(text, 1, kMaxJobs, &value)) {
    *error = "--jobs '" + text + "': must be a whole number from 1 to " + std::to_string(kMaxJobs);
    return false;
  }
  *jobs = static_cast<int>(value);
  return true;
}

bool ParseReportFormat(const std::string& text, ReportFormat* format, std::string* error) {
  if (text == "table") {
    *format = ReportFormat::kTable;
  } else if (text == "csv") {
    *format = ReportFormat::kCsv;
  } else if (text == "json") {
    *format = ReportFormat::kJson;
  } else {
    *error = "--format '" + text + "': one of table, csv, json";
    return false;
  }
  return true;
}

}  // namespace tools
