// `kineta analyze`, `kineta plot` and `kineta probe` read probe files that
// anyone may hand them. Any text either parses into evenly spaced frames of
// finite numbers or is refused with a reason, and whatever parses is either
// analysed into finite figures or refused with a reason.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analysis/probe_analysis.h"
#include "analysis/probe_record.h"

namespace {

void RequireFinite(double value) {
  if (!std::isfinite(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A probe file is some thousands of rows; far longer inputs only slow the search.
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  tools::ProbeRecord record;
  std::string error;
  if (!tools::ParseProbeRecord(text, &record, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!(record.frameS > 0)) std::abort();
  for (const tools::ProbeFrame& f : record.frames) {
    for (double v : {f.timeS, f.referenceDeg, f.angleDeg, f.duty}) RequireFinite(v);
  }
  tools::ProbeAnalysis analysis;
  if (!tools::AnalyzeProbe(record, {}, &analysis, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const tools::FrequencyPoint& p : analysis.points) {
    for (double v : {p.frequencyHz, p.gainDb, p.phaseDeg, p.coherence}) RequireFinite(v);
  }
  if (analysis.hasRelay) {
    RequireFinite(analysis.relay.periodS);
    RequireFinite(analysis.relay.ultimateGain);
  }
  return 0;
}
