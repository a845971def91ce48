/*
 * Builds report rows in two layers: AnalyzeJournalledRun calls AnalyzeRun for the metrics and the
 * clamp flag, then adds what needs the whole journal entry. The two predicates scan finished rows.
 */
#include "analysis/analyzed_run.h"

#include <algorithm>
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
  // Called with a null entry too, so LoadsOfRun has to cope with a file that has no journal entry.
  run.loads = LoadsOfRun(frames, entry);
  // The tilt is read only once hasLoads is set.
  if (entry != nullptr && entry->context.hasLoads && entry->context.tiltDeg > kFallTiltDeg) {
    run.metrics.flags |= kFlagFell;
  }
  return run;
}

bool AnyLoadsMeasured(const std::vector<AnalyzedRun>& runs) {
  return std::any_of(runs.begin(), runs.end(),
                     [](const AnalyzedRun& run) { return run.loads.measured; });
}

bool OriginsDiffer(const std::vector<AnalyzedRun>& runs) {
  const RunOrigin* first = nullptr;
  for (const AnalyzedRun& run : runs) {
    if (!run.origin.Known()) continue;
    // The first known origin stands for the rest: if two rows differ from each other, at least one
    // differs from it, so one pass is enough. Fewer than two known origins give false.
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
