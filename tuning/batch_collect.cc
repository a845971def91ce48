#include "tuning/batch_collect.h"

#include <map>
#include <set>

#include "tuning/batch_status.h"

namespace tools {
namespace {

// Collect's lines begin with the session's name and ": ".
std::map<std::string, std::string> ErrorsByName(const std::vector<std::string>& errors,
                                                const std::vector<ManifestLine>& manifest) {
  std::set<std::string> names;
  for (const ManifestLine& line : manifest) names.insert(line.name);
  std::map<std::string, std::string> byName;
  for (const std::string& error : errors) {
    const size_t colon = error.find(": ");
    const std::string name = colon == std::string::npos ? "" : error.substr(0, colon);
    byName[names.count(name) != 0 ? name : error] = error;
  }
  return byName;
}

}  // namespace

ManifestCheck CheckAgainstManifest(const std::string& folder,
                                   const std::vector<ManifestLine>& manifest,
                                   const std::vector<SweepRow>& rows,
                                   const std::vector<std::string>& collectErrors,
                                   bool batchQueued) {
  std::set<std::string> collected;
  for (const SweepRow& row : rows) collected.insert(row.run.file);
  std::map<std::string, std::string> errors = ErrorsByName(collectErrors, manifest);
  ManifestCheck check;
  for (const ManifestLine& line : manifest) {
    if (collected.count(line.name) != 0) continue;
    check.missing.push_back(line);
    const LineReport report = ReadLineReport(folder, line.name);
    const auto own = errors.find(line.name);
    // A line run by another runner leaves no status files, and one that ended
    // well left something unreadable: then collect's own reason, when its
    // folder is there, says more.
    const bool saysLittle = report.state == LineState::kPending || report.state == LineState::kDone;
    if (saysLittle && own != errors.end()) {
      check.problems.push_back(own->second);
    } else {
      check.problems.push_back(line.name + ": " + DescribeUnfinished(report, batchQueued));
    }
    if (own != errors.end()) errors.erase(own);
  }
  for (const auto& [key, error] : errors) check.problems.push_back(error);
  return check;
}

}  // namespace tools
