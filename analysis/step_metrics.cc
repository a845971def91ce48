#include "analysis/step_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/frame_interpolation.h"

namespace tools {
namespace {

constexpr double kReferenceTolerance = 1e-6;  // degrees; the file prints six decimals
constexpr double kMinimumMoveDeg = 2.0 * kEncoderCountDeg;
constexpr double kSaturationShare = 0.99;
constexpr size_t kFinalWindow = 16;  // 128 ms
constexpr double kTailMs = 500.0;
constexpr double kNoiseMultiple = 4.0;
// The median absolute deviation of Gaussian noise is 0.6745 sigma; a second
// difference of white noise has six times its variance.
constexpr double kMadToSigma = 1.4826;
constexpr double kSecondDifferenceVariance = 6.0;

struct StepPlace {
  StepVerdict verdict = StepVerdict::kSettled;  // kNoStep / kNotAStep when there is none
  size_t onset = 0;                             // first frame showing the final reference
};

StepPlace FindStep(const std::vector<StepFrame>& frames) {
  const double before = frames.front().reference;
  const double after = frames.back().reference;
  double widest = 0;
  for (const StepFrame& f : frames) widest = std::max(widest, std::fabs(f.reference - before));
  if (widest < kMinimumMoveDeg) return {StepVerdict::kNoStep, 0};
  size_t onset = 0;
  while (std::fabs(frames[onset].reference - before) <= kReferenceTolerance) ++onset;
  for (size_t n = onset; n < frames.size(); ++n) {
    if (std::fabs(frames[n].reference - after) > kReferenceTolerance) {
      return {StepVerdict::kNotAStep, onset};
    }
  }
  if (std::fabs(after - before) < kMinimumMoveDeg) return {StepVerdict::kNotAStep, onset};
  return {StepVerdict::kSettled, onset};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<long>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double MeanOf(const std::vector<double>& y, size_t first) {
  double sum = 0;
  for (size_t n = first; n < y.size(); ++n) sum += y[n];
  return sum / static_cast<double>(y.size() - first);
}

// What the last 0.5 s says: noise, spread and whether it oscillates.
struct Tail {
  size_t first = 0;
  double noiseDeg = 0;
  double ppDeg = 0;
  int midCrossings = 0;
  double fullScaleShare = 0;
};

Tail MeasureTail(const std::vector<StepFrame>& frames, const std::vector<double>& y, size_t zero,
                 double frameMs) {
  Tail tail;
  const size_t length = static_cast<size_t>(kTailMs / frameMs);
  tail.first = std::max(zero, y.size() > length ? y.size() - length : 0);
  std::vector<double> curvature;
  for (size_t n = std::max<size_t>(tail.first, 2); n < y.size(); ++n) {
    curvature.push_back(std::fabs(y[n] - 2 * y[n - 1] + y[n - 2]));
  }
  tail.noiseDeg = kMadToSigma * Median(curvature) / std::sqrt(kSecondDifferenceVariance);
  const auto [lo, hi] = std::minmax_element(y.begin() + static_cast<long>(tail.first), y.end());
  tail.ppDeg = *hi - *lo;
  const double middle = 0.5 * (*hi + *lo);
  size_t pinned = 0;
  for (size_t n = tail.first; n < y.size(); ++n) {
    if (n > tail.first && (y[n] > middle) != (y[n - 1] > middle)) ++tail.midCrossings;
    if (std::abs(frames[n].pwm) >= kSaturationShare * kPwmFullScale) ++pinned;
  }
  tail.fullScaleShare = static_cast<double>(pinned) / static_cast<double>(y.size() - tail.first);
  return tail;
}

void MeasurePwm(const std::vector<StepFrame>& frames, size_t onset, StepMetrics* m) {
  size_t saturated = 0;
  for (size_t n = onset; n < frames.size(); ++n) {
    const int magnitude = std::abs(frames[n].pwm);
    m->peakPwm = std::max(m->peakPwm, magnitude);
    if (magnitude >= kSaturationShare * kPwmFullScale) ++saturated;
  }
  m->saturatedPct =
      100.0 * static_cast<double>(saturated) / static_cast<double>(frames.size() - onset);
  if (saturated > 0) m->flags |= kFlagSaturated;
  if (m->peakPwm == 0) m->flags |= kFlagNoDrive;
}

void MeasureErrorIntegrals(const std::vector<double>& y, size_t zero, double frameMs,
                           StepMetrics* m) {
  const double scale = std::fabs(m->stepDeg);
  m->iaeMs = 0;
  m->itaeMsS = 0;
  for (size_t n = zero + 1; n < y.size(); ++n) {
    const double e0 = std::fabs(m->targetDeg - y[n - 1]) / scale;
    const double e1 = std::fabs(m->targetDeg - y[n]) / scale;
    const double t0 = static_cast<double>(n - 1 - zero) * frameMs / 1000.0;
    const double t1 = t0 + frameMs / 1000.0;
    m->iaeMs += 0.5 * (e0 + e1) * frameMs;
    m->itaeMsS += 0.5 * (t0 * e0 + t1 * e1) * frameMs;
  }
}

bool MovedBeforeStep(const std::vector<double>& y, size_t zero, double band) {
  const auto [lo, hi] = std::minmax_element(y.begin(), y.begin() + static_cast<long>(zero) + 1);
  return *hi - *lo > band;
}

// Fractional index where the progress first reaches `level`; -1 if never.
double FirstCrossing(const std::vector<double>& progress, size_t zero, double level) {
  for (size_t n = zero + 1; n < progress.size(); ++n) {
    if (progress[n] >= level) {
      return CrossingBetween(progress, zero, progress.size() - 1, n - 1, level);
    }
  }
  return -1;
}

void MeasureRiseAndOvershoot(const std::vector<double>& y, size_t zero, double frameMs,
                             StepMetrics* m) {
  const double move = m->finalDeg - m->startDeg;
  const double direction = move >= 0 ? 1.0 : -1.0;
  const double size = std::fabs(move);
  std::vector<double> progress(y.size());
  for (size_t n = 0; n < y.size(); ++n) progress[n] = (y[n] - m->startDeg) * direction;
  const double x10 = FirstCrossing(progress, zero, 0.1 * size);
  const double x90 = FirstCrossing(progress, zero, 0.9 * size);
  m->riseMs = (x10 >= 0 && x90 >= 0) ? (x90 - x10) * frameMs : -1;
  const auto highest = std::max_element(progress.begin() + static_cast<long>(zero), progress.end());
  const size_t k = static_cast<size_t>(highest - progress.begin());
  const double peak = PeakAround(progress, zero, y.size() - 1, k);
  m->overshootPct = std::max(0.0, (peak - size) / size * 100.0);
}

// Settling time in ms from t = 0; -1 when the band is left in the final window.
double SettlingTime(const std::vector<double>& y, size_t zero, double frameMs,
                    const StepMetrics& m) {
  size_t lastOutside = zero;
  for (size_t n = zero; n < y.size(); ++n) {
    if (std::fabs(y[n] - m.finalDeg) > m.bandDeg) lastOutside = n;
  }
  if (lastOutside + kFinalWindow >= y.size()) return -1;
  if (std::fabs(y[lastOutside] - m.finalDeg) <= m.bandDeg) return 0;
  const double edge = m.finalDeg + (y[lastOutside] > m.finalDeg ? m.bandDeg : -m.bandDeg);
  const double x = CrossingBetween(y, zero, y.size() - 1, lastOutside, edge);
  return (x - static_cast<double>(zero)) * frameMs;
}

}  // namespace

const char* VerdictText(StepVerdict verdict) {
  switch (verdict) {
    case StepVerdict::kSettled:
      return "settled";
    case StepVerdict::kNotSettled:
      return "not settled";
    case StepVerdict::kHunting:
      return "hunting";
    case StepVerdict::kNoResponse:
      return "no response";
    case StepVerdict::kNoStep:
      return "no step";
    case StepVerdict::kNotAStep:
      return "not a step";
    case StepVerdict::kTooShort:
      return "too short";
  }
  return "?";
}

std::string FlagsText(uint32_t flags) {
  static const struct {
    uint32_t flag;
    const char* name;
  } kNames[] = {{kFlagMovingAtStart, "moving_at_start"},
                {kFlagSaturated, "saturated"},
                {kFlagNoDrive, "no_drive"},
                {kFlagClamped, "clamped"}};
  std::string text;
  for (const auto& entry : kNames) {
    if ((flags & entry.flag) == 0) continue;
    if (!text.empty()) text += ' ';
    text += entry.name;
  }
  return text;
}

bool HasShape(StepVerdict verdict) {
  return verdict == StepVerdict::kSettled || verdict == StepVerdict::kNotSettled ||
         verdict == StepVerdict::kHunting;
}

StepMetrics AnalyzeStep(const std::vector<StepFrame>& frames, double frameMs) {
  StepMetrics m;
  m.frames = frames.size();
  if (frames.size() < kShortestRecord) return m;
  m.targetDeg = frames.back().reference;
  std::vector<double> y(frames.size());
  for (size_t n = 0; n < frames.size(); ++n) y[n] = frames[n].measured;
  m.finalDeg = MeanOf(y, y.size() - kFinalWindow);
  m.sseDeg = m.targetDeg - m.finalDeg;
  const StepPlace place = FindStep(frames);
  if (place.verdict != StepVerdict::kSettled) {
    m.verdict = place.verdict;
    return m;
  }
  // The frame sampled when the reference changed (FindStep leaves at least one
  // frame before the step).
  const size_t zero = place.onset - kTimeOriginFramesBeforeStep;
  m.onsetMs = static_cast<double>(zero) * frameMs;
  m.startDeg = y[zero];
  m.stepDeg = m.targetDeg - m.startDeg;
  MeasurePwm(frames, place.onset, &m);

  const Tail tail = MeasureTail(frames, y, zero, frameMs);
  m.noiseDeg = tail.noiseDeg;
  m.huntPpDeg = tail.ppDeg;
  m.bandDeg = std::max({0.02 * std::fabs(m.stepDeg), kNoiseMultiple * m.noiseDeg, kMinimumMoveDeg});
  if (MovedBeforeStep(y, zero, m.bandDeg)) m.flags |= kFlagMovingAtStart;
  const bool hunting =
      (tail.ppDeg > 2 * m.bandDeg && tail.midCrossings >= 3) || tail.fullScaleShare > 0.5;
  // A limit cycle is read at its middle, not wherever the last frames caught it.
  if (hunting) m.finalDeg = MeanOf(y, tail.first);
  m.sseDeg = m.targetDeg - m.finalDeg;
  MeasureErrorIntegrals(y, zero, frameMs, &m);

  const double direction = m.stepDeg >= 0 ? 1.0 : -1.0;
  double furthest = 0;
  for (size_t n = place.onset; n < y.size(); ++n) {
    furthest = std::max(furthest, (y[n] - m.startDeg) * direction);
  }
  const bool moved = furthest >= std::max(0.1 * std::fabs(m.stepDeg), kMinimumMoveDeg) &&
                     std::fabs(m.finalDeg - m.startDeg) >= kMinimumMoveDeg;
  if (!moved || (m.flags & kFlagNoDrive) != 0) {
    m.verdict = StepVerdict::kNoResponse;
    return m;
  }
  MeasureRiseAndOvershoot(y, zero, frameMs, &m);
  if (hunting) {
    m.verdict = StepVerdict::kHunting;
    return m;
  }
  m.settlingMs = SettlingTime(y, zero, frameMs, m);
  m.verdict = m.settlingMs >= 0 ? StepVerdict::kSettled : StepVerdict::kNotSettled;
  return m;
}

}  // namespace tools
