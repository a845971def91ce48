#include "analysis/probe_analysis.h"

#include <algorithm>
#include <cmath>

#include "analysis/chirp_response.h"
#include "analysis/sine_fit.h"

namespace tools {
namespace {

// A measured dwell this close to an asked-for frequency is that frequency.
constexpr double kSameFrequency = 0.01;
// Chirp points whose reference drew less than this share of the most excited
// point's power per bin are outside the sweep: not shown.
constexpr double kLeastExcitation = 0.01;

double AskedFrequency(double measured, const std::vector<double>& asked) {
  for (double f : asked) {
    if (std::fabs(measured - f) <= kSameFrequency * f) return f;
  }
  return measured;
}

std::vector<FrequencyPoint> DwellResponses(const ProbeRecord& record, const ProbeShape& shape,
                                           const ProbeContext& context) {
  std::vector<FrequencyPoint> points;
  for (const SineDwell& dwell : shape.dwells) {
    const double f = AskedFrequency(dwell.frequencyHz, context.sineHz);
    points.push_back(FitResponse(record.frames, dwell.first, dwell.count, record.frameS, f));
  }
  return points;
}

// The band asked for, else the one the reference's periods show, within two
// periods in the record and the probe's highest frequency; of it the points
// where the reference's power per bin is within kLeastExcitation of the most.
std::vector<FrequencyPoint> SweepResponse(const ProbeRecord& record, const ProbeShape& shape,
                                          const ProbeContext& context) {
  const double span = record.frameS * static_cast<double>(record.frames.size());
  const bool asked = context.chirpToHz > context.chirpFromHz && context.chirpFromHz > 0;
  const double from = std::max(asked ? context.chirpFromHz : shape.fromHz, 2 / span);
  // The top point's smoothing band stays below where the end taper begins.
  const double top =
      (asked ? std::min(context.chirpToHz, shape.toHz) : shape.toHz) / (1 + kSmoothingShare);
  const double to = std::min(top, kHighestProbeHz);
  std::vector<FrequencyPoint> all = ChirpResponse(record.frames, record.frameS, from, to);
  double most = 0;
  for (const FrequencyPoint& p : all) most = std::max(most, p.referencePower);
  std::vector<FrequencyPoint> excited;
  for (const FrequencyPoint& p : all) {
    if (p.referencePower >= kLeastExcitation * most && p.referencePower > 0) excited.push_back(p);
  }
  return excited;
}

}  // namespace

bool AnalyzeProbe(const ProbeRecord& record, const ProbeContext& context, ProbeAnalysis* analysis,
                  std::string* error) {
  *analysis = ProbeAnalysis{};
  analysis->file = record.path;
  analysis->frameS = record.frameS;
  analysis->filledFrames = record.filledFrames;
  analysis->context = context;
  if (!DetectProbeShape(record, &analysis->shape, error)) return false;
  const ProbeShape& shape = analysis->shape;
  if (shape.kind == ProbeKind::kRelay) {
    if (!MeasureRelayOscillation(record, shape, &analysis->relay, error)) return false;
    analysis->hasRelay = true;
    if (context.hasGains && context.hasScale) {
      analysis->suggestions = SuggestGains(analysis->relay, context.gains[0], context.scale);
    }
    return true;
  }
  analysis->points = shape.kind == ProbeKind::kSine ? DwellResponses(record, shape, context)
                                                    : SweepResponse(record, shape, context);
  if (analysis->points.empty()) {
    *error = shape.kind == ProbeKind::kSine
                 ? "no dwell holds a whole period after its transient"
                 : "the reference excites no frequency the probe measures";
    return false;
  }
  UnwrapPhases(&analysis->points);
  analysis->summary = Summarize(analysis->points);
  return true;
}

}  // namespace tools
