/*
 * Reduces the frames of one recorded step response to a set of metrics and a verdict. AnalyzeStep
 * finds the frame where the reference reaches its final value and passes one StepMetrics object
 * through the measuring helpers, later ones reading what earlier ones stored. The order is
 * therefore fixed: the final angle and the noise come before the band, and the band before
 * settling. A step that is too small, or a joint that does not move towards the target, ends the
 * analysis early with the remaining metrics at their defaults.
 */
#include "tools/step_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tools {
namespace {

constexpr double kReferenceTolerance = 1e-6;  // degrees; the file prints six decimals
constexpr double kSaturationShare = 0.99;

// Returns the first frame that matches, even if the reference leaves the target again before the
// end.
size_t FindOnset(const std::vector<StepFrame>& frames, double target) {
  for (size_t n = 0; n < frames.size(); ++n) {
    if (std::fabs(frames[n].reference - target) <= kReferenceTolerance) return n;
  }
  return 0;
}

// Time (ms, from frame 0) at which the signed progress first reaches `level`,
// interpolated between the frames around the crossing. -1 if never.
double FirstCrossing(const std::vector<double>& progress, size_t from, double level,
                     double frameMs) {
  for (size_t n = from; n < progress.size(); ++n) {
    if (progress[n] < level) continue;
    // Already at the level in the first frame searched, so there is no earlier frame to
    // interpolate from.
    if (n == from) return static_cast<double>(n) * frameMs;
    const double before = progress[n - 1];
    // The previous frame was below the level and this one is not, so the divisor is positive. With
    // 0.08 at frame 3, 0.12 at frame 4 and level 0.1 the fraction is 0.5, or 28 ms at 8 ms a
    // frame.
    const double fraction = (level - before) / (progress[n] - before);
    return (static_cast<double>(n - 1) + fraction) * frameMs;
  }
  return -1;
}

void MeasureFinal(const std::vector<StepFrame>& frames, StepMetrics* m) {
  // A recording shorter than the window is averaged whole.
  const size_t window = std::min<size_t>(kFinalWindow, frames.size());
  const size_t first = frames.size() - window;
  double sum = 0;
  for (size_t n = first; n < frames.size(); ++n) sum += frames[n].measured;
  m->finalDeg = sum / static_cast<double>(window);
  // Noise from second differences: a slow motion or a residual oscillation hardly
  // shows in them, white noise and quantisation do (their variance is 6 sigma^2).
  double squares = 0;
  size_t count = 0;
  // A second difference needs two earlier frames, hence the lower limit of 2. In longer recordings
  // the first ones reach up to two frames back before the window.
  for (size_t n = std::max<size_t>(first, 2); n < frames.size(); ++n) {
    const double d2 = frames[n].measured - 2 * frames[n - 1].measured + frames[n - 2].measured;
    squares += d2 * d2;
    ++count;
  }
  m->noiseDeg = count > 0 ? std::sqrt(squares / static_cast<double>(count) / 6.0) : 0.0;
}

void MeasurePwm(const std::vector<StepFrame>& frames, StepMetrics* m) {
  size_t saturated = 0;
  for (const StepFrame& f : frames) {
    const int magnitude = std::abs(f.pwm);
    m->peakPwm = std::max(m->peakPwm, magnitude);
    // The limit is 0.99 * 32767 = 32439.33, so a magnitude of 32440 counts as saturated and 32439
    // does not.
    if (magnitude >= kSaturationShare * kPwmFullScale) ++saturated;
  }
  m->saturationPct = 100.0 * static_cast<double>(saturated) / static_cast<double>(frames.size());
}

void MeasureErrorIntegrals(const std::vector<StepFrame>& frames, size_t onset, double frameMs,
                           StepMetrics* m) {
  // Not zero, because AnalyzeStep has already returned for steps under two encoder counts.
  const double scale = std::fabs(m->stepDeg);
  for (size_t n = onset; n < frames.size(); ++n) {
    const double error = std::fabs(m->targetDeg - frames[n].measured) / scale;
    const double t = static_cast<double>(n - onset) * frameMs;
    m->iaeMs += error * frameMs;
    // Dividing by 1000 turns ms*ms into ms*s. An error of 0.5 ten frames after the onset, at 8 ms
    // a frame, adds 4 to the IAE and 0.08 * 0.5 * 8 = 0.32 here.
    m->itaeMsS += (t / 1000.0) * error * frameMs;
  }
}

void MeasureShape(const std::vector<StepFrame>& frames, size_t onset, double frameMs,
                  StepMetrics* m) {
  const double move = m->finalDeg - m->startDeg;
  // The sign makes progress grow towards the final angle for downward moves too, so the crossing
  // and peak searches need only one direction.
  const double direction = move >= 0 ? 1.0 : -1.0;
  const double size = std::fabs(move);
  std::vector<double> progress(frames.size());
  for (size_t n = 0; n < frames.size(); ++n) {
    progress[n] = (frames[n].measured - m->startDeg) * direction;
  }
  const double t10 = FirstCrossing(progress, onset, 0.1 * size, frameMs);
  const double t90 = FirstCrossing(progress, onset, 0.9 * size, frameMs);
  m->riseMs = (t10 >= 0 && t90 >= 0) ? t90 - t10 : -1;

  const double peak =
      *std::max_element(progress.begin() + static_cast<long>(onset), progress.end());
  // A move of 10 degrees that peaks at 11.5 gives 15 %.
  m->overshootPct = size > 0 ? std::max(0.0, (peak - size) / size * 100.0) : 0.0;

  // Last frame outside the band around the final value.
  long lastOutside = -1;
  for (size_t n = onset; n < frames.size(); ++n) {
    if (std::fabs(frames[n].measured - m->finalDeg) > m->bandDeg)
      lastOutside = static_cast<long>(n);
  }
  // With fewer than 16 frames this is negative, so even a lastOutside of -1 passes the test below
  // and such a recording is never called settled.
  const long windowStart = static_cast<long>(frames.size()) - kFinalWindow;
  if (lastOutside >= windowStart) {
    m->verdict = StepVerdict::kNotSettled;
    m->settlingMs = -1;
    return;
  }
  m->verdict = StepVerdict::kSettled;
  if (lastOutside < 0) {
    m->settlingMs = 0;
    return;
  }
  // Interpolate the entry into the band between the last frame outside and the next.
  const size_t k = static_cast<size_t>(lastOutside);
  const double outside = std::fabs(frames[k].measured - m->finalDeg);
  // Frame k + 1 exists, since k lies before the final window.
  const double inside = std::fabs(frames[k + 1].measured - m->finalDeg);
  // With 0.5 outside, 0.1 inside and a band of 0.2 the entry lies (0.5 - 0.2) / (0.5 - 0.1) = 0.75
  // of a frame after k.
  const double fraction = outside > inside ? (outside - m->bandDeg) / (outside - inside) : 1.0;
  // k counts from frame 0 while settling counts from the onset, so the onset time is taken off.
  m->settlingMs = (static_cast<double>(k) + fraction) * frameMs - m->onsetMs;
}

}  // namespace

const char* VerdictText(StepVerdict verdict) {
  switch (verdict) {
    case StepVerdict::kSettled:
      return "settled";
    case StepVerdict::kNotSettled:
      return "not settled";
    case StepVerdict::kNoResponse:
      return "no response";
    case StepVerdict::kNoStep:
      return "no step";
  }
  return "?";
}

StepMetrics AnalyzeStep(const std::vector<StepFrame>& frames, double frameMs) {
  StepMetrics m;
  // One frame or none cannot show a step; the defaults already carry the verdict kNoStep.
  if (frames.size() < 2) return m;
  m.targetDeg = frames.back().reference;
  const size_t onset = FindOnset(frames, m.targetDeg);
  // The last angle before the reference stepped: a recording may begin while
  // the joint still settles on the held posture.
  m.startDeg = frames[onset > 0 ? onset - 1 : 0].measured;
  m.stepDeg = m.targetDeg - m.startDeg;
  m.onsetMs = static_cast<double>(onset) * frameMs;
  MeasureFinal(frames, &m);
  MeasurePwm(frames, &m);
  m.sseDeg = m.targetDeg - m.finalDeg;

  const double size = std::fabs(m.stepDeg);
  // Two counts are about 0.176 degrees. Returning below that also keeps the divisions by `size`
  // away from zero.
  const double minimum = 2.0 * kEncoderCountDeg;
  if (size < minimum) {
    m.verdict = StepVerdict::kNoStep;
    return m;
  }
  m.ssePct = m.sseDeg / size * 100.0;
  MeasureErrorIntegrals(frames, onset, frameMs, &m);

  const double direction = m.stepDeg >= 0 ? 1.0 : -1.0;
  double furthest = 0;
  for (size_t n = onset; n < frames.size(); ++n) {
    // Movement away from the target is negative here and leaves `furthest` at 0, so it ends as no
    // response.
    furthest = std::max(furthest, (frames[n].measured - m.startDeg) * direction);
  }
  // A 30 degree step must move at least 3 degrees; for a 1 degree step the two counts outweigh its
  // 0.1.
  if (furthest < std::max(0.1 * size, minimum)) {
    m.verdict = StepVerdict::kNoResponse;
    return m;
  }
  // For a 30 degree step with 0.05 degrees of noise the candidates are 0.6, 0.15 and 0.176, so the
  // band is 0.6. For a 5 degree step the two counts win over 0.1 and 0.15.
  m.bandDeg = std::max({0.02 * size, 3.0 * m.noiseDeg, minimum});
  MeasureShape(frames, onset, frameMs, &m);
  return m;
}

}  // namespace tools
