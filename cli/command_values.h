#pragma once
// The values `kineta sweep` and `kineta tune` share, checked the same way:
// each check gives one line that names the option and what is wrong.

#include <string>
#include <vector>

#include "analysis/metrics_report.h"
#include "tuning/leg_joint.h"

namespace tools {

// The gain words are 16-bit.
inline constexpr long kMaxGainWord = 65535;

[[nodiscard]] bool ResolveJoint(const std::string& name, const LegJoint** joint,
                                std::string* error);
// `option` names the list in errors ("--p").
[[nodiscard]] bool ParseGainList(const std::string& option, const std::string& text,
                                 std::vector<long>* values, std::string* error);
// Whole degrees within the joint's mechanical range.
[[nodiscard]] bool ParseTargetList(const std::string& option, const std::string& text,
                                   const LegJoint& joint, std::vector<long>* values,
                                   std::string* error);
// 1 or more; `jobs` untouched when `text` is empty.
[[nodiscard]] bool ParseJobs(const std::string& text, int* jobs, std::string* error);
[[nodiscard]] bool ParseReportFormat(const std::string& text, ReportFormat* format,
                                     std::string* error);

}  // namespace tools
