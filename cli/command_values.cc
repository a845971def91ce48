#include "cli/command_values.h"

#include <algorithm>

#include "cli/argument_reader.h"
#include "tuning/value_list.h"

namespace tools {

// No more sessions at once than this, whatever the machine: each is three processes.
constexpr long kMaxJobs = 1024;

bool ResolveJoint(const std::string& name, const LegJoint** joint, std::string* error) {
  if (name.empty()) {
    *error = "--joint is missing (one of " + LegJointNames() + ")";
    return false;
  }
  *joint = FindLegJoint(name);
  if (*joint == nullptr) {
    *error = "unknown joint '" + name + "' (one of " + LegJointNames() + ")";
    return false;
  }
  return true;
}

bool ParseGainList(const std::string& option, const std::string& text, std::vector<long>* values,
                   std::string* error) {
  std::string why;
  if (ParseValueList(text, {0, kMaxGainWord, "(a 16-bit gain word)"}, values, &why)) return true;
  *error = option + " '" + text + "': " + why;
  return false;
}

bool ParseTargetList(const std::string& option, const std::string& text, const LegJoint& joint,
                     std::vector<long>* values, std::string* error) {
  std::string why;
  const ValueRange range{joint.minDeg, joint.maxDeg, "degrees, the range of " + joint.name};
  if (ParseValueList(text, range, values, &why)) return true;
  *error = option + " '" + text + "': " + why;
  return false;
}

bool ParseJobs(const std::string& text, int* jobs, std::string* error) {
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
