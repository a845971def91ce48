#include "analysis/analyzed_run.h"

#include <cmath>

namespace tools {
namespace {

// The journal prints six decimals; a real clamp moves the target by far more.
constexpr double kClampToleranceDeg = 1e-5;

}  // namespace

AnalyzedRun AnalyzeRun(const std::string& file, const std::vector<StepFrame>& frames,
                       const RunContext* label) {
  AnalyzedRun run;
  run.file = file;
  run.metrics = AnalyzeStep(frames);
  if (label == nullptr) return run;
  run.labelled = true;
  run.label = *label;
  if (label->hasTarget && std::fabs(label->requestedDeg - label->targetDeg) > kClampToleranceDeg) {
    run.metrics.flags |= kFlagClamped;
  }
  return run;
}

AnalyzedRun AnalyzeJournalledRun(const std::string& file, const std::vector<StepFrame>& frames,
                                 const JournalEntry* entry) {
  AnalyzedRun run = AnalyzeRun(file, frames, entry != nullptr ? &entry->context : nullptr);
  if (entry != nullptr) run.origin = entry->origin;
  return run;
}

bool OriginsDiffer(const std::vector<AnalyzedRun>& runs) {
  const RunOrigin* first = nullptr;
  for (const AnalyzedRun& run : runs) {
    if (!run.origin.Known()) continue;
    if (first == nullptr) {
      first = &run.origin;
    } else if (DescribeOrigin(run.origin) != DescribeOrigin(*first) ||
               run.origin.robotDigest != first->robotDigest) {
      return true;
    }
  }
  return false;
}

}  // namespace tools
