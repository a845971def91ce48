/*
 * Reads bandwidth, peak and phase crossover from a sampled response. UnwrapPhases has to run
 * before Summarize, whose scans take neighbouring points as neighbouring frequencies with
 * continuous phase.
 */
#include "analysis/frequency_summary.h"

#include <algorithm>
#include <cmath>

namespace tools {
namespace {

// Where the line through (log fa, a) and (log fb, b) meets `level`.
double CrossingHz(double fa, double a, double fb, double b, double level) {
  // Both calls pass an a above the level and a b at or below it, so b - a is not zero. From −1 dB
  // at 4 Hz to −5 dB at 8 Hz, −3 dB is halfway in log frequency, at 5.66 Hz.
  const double share = (level - a) / (b - a);
  return std::exp(std::log(fa) + share * (std::log(fb) - std::log(fa)));
}

double Interpolate(double fa, double a, double fb, double b, double f) {
  const double share = (std::log(f) - std::log(fa)) / (std::log(fb) - std::log(fa));
  return a + share * (b - a);
}

}  // namespace

void UnwrapPhases(std::vector<FrequencyPoint>* points) {
  std::sort(points->begin(), points->end(), [](const FrequencyPoint& a, const FrequencyPoint& b) {
    return a.frequencyHz < b.frequencyHz;
  });
  for (size_t n = 0; n < points->size(); ++n) {
    double& phase = (*points)[n].phaseDeg;
    const double previous = n == 0 ? 0.0 : (*points)[n - 1].phaseDeg;
    // After −170°, a phase of 175° is 345° away, which rounds to one turn and becomes −185°.
    phase -= 360 * std::round((phase - previous) / 360);
  }
}

FrequencySummary Summarize(const std::vector<FrequencyPoint>& p) {
  FrequencySummary s;
  if (p.empty()) return s;
  const auto peak = std::max_element(
      p.begin(), p.end(), [](const auto& a, const auto& b) { return a.gainDb < b.gainDb; });
  s.hasPeak = true;
  s.peakDb = peak->gainDb;
  s.peakHz = peak->frequencyHz;
  for (size_t n = 1; n < p.size() && !s.hasBandwidth; ++n) {
    if (p[n - 1].gainDb > kBandwidthDb && p[n].gainDb <= kBandwidthDb) {
      s.hasBandwidth = true;
      s.bandwidthHz = CrossingHz(p[n - 1].frequencyHz, p[n - 1].gainDb, p[n].frequencyHz,
                                 p[n].gainDb, kBandwidthDb);
      s.phaseAtBandwidthDeg = Interpolate(p[n - 1].frequencyHz, p[n - 1].phaseDeg, p[n].frequencyHz,
                                          p[n].phaseDeg, s.bandwidthHz);
    }
  }
  for (size_t n = 1; n < p.size() && !s.hasPhaseCrossover; ++n) {
    // Wrapped phases would jump from −170° to 175° and miss this crossing.
    if (p[n - 1].phaseDeg > -180 && p[n].phaseDeg <= -180) {
      s.hasPhaseCrossover = true;
      s.phaseCrossoverHz = CrossingHz(p[n - 1].frequencyHz, p[n - 1].phaseDeg, p[n].frequencyHz,
                                      p[n].phaseDeg, -180);
    }
  }
  return s;
}

}  // namespace tools
