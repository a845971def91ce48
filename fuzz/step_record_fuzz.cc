// `kineta analyze` and `kineta plot` read data files that anyone may hand
// them. Any text either parses into frames of finite numbers or is refused
// with a reason, and the metrics of whatever parses are finite numbers.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/step_metrics.h"
#include "analysis/step_record.h"

namespace {

void RequireFinite(double value) {
  if (!std::isfinite(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<tools::StepFrame> frames;
  std::string error;
  if (!tools::ParseStepRecord(text, &frames, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const tools::StepFrame& frame : frames) {
    RequireFinite(frame.measured);
    RequireFinite(frame.reference);
  }
  const tools::StepMetrics m = tools::AnalyzeStep(frames);
  for (double figure : {m.startDeg, m.finalDeg, m.riseMs, m.overshootPct, m.settlingMs, m.sseDeg,
                        m.iaeMs, m.itaeMsS, m.saturatedPct, m.huntPpDeg, m.bandDeg, m.noiseDeg,
                        m.finalMeanDutyPct, m.finalReversalsPerS}) {
    RequireFinite(figure);
  }
  return 0;
}
