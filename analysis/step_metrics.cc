#include "analysis/step_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/final_window.h"
#include "analysis/frame_interpolation.h"
#include "analysis/rest_before_step.h"

namespace tools {
namespace {

constexpr double kReferenceTolerance = 1e-6;  // degrees; the file prints six decimals
constexpr double kMinimumMoveDeg = 2.0 * kEncoderCountDeg;
constexpr double kFullScaleShare = 0.99;

// The step found in the reference column.
struct StepPlace {
  StepVerdict verdict = StepVerdict::kSettled;  // kNoStep / kNotAStep when there is none
  size_t onset = 0;                             // first frame showing the final reference
};

// A recording whose reference is the same throughout may still hold a step
// that landed before its first frame: the joint starts far from the reference
// and goes there.
bool SteppedBeforeFirstFrame(const std::vector<StepFrame>& frames) {
  const double reference = frames.back().reference;
  const double gap = reference - frames.front().measured;
  if (std::fabs(gap) < kSteppedBeforeRecordingDeg) return false;
  // Against noise: a first frame that strays from a joint holding still is no step.
  const size_t tail = frames.size() - kFinalAverageFrames;
  double last = 0;
  for (size_t n = tail; n < frames.size(); ++n) last += frames[n].measured;
  last /= static_cast<double>(kFinalAverageFrames);
  double squares = 0;
  for (size_t n = tail; n < frames.size(); ++n) {
    squares += (frames[n].measured - last) * (frames[n].measured - last);
  }
  const double spread = std::sqrt(squares / static_cast<double>(kFinalAverageFrames));
  return std::fabs(reference - last) <= 0.5 * std::fabs(gap) &&
         std::fabs(gap) > kSteppedBeforeRecordingSpreads * spread;
}

// The reference changed more than once. The first frames of a recording may
// still carry the references the robot played before the test's command (a
// posture's last frames, when the test was asked for while the robot still
// moved); the step is then the reference's last change, provided the frames
// before it held one reference for at least the rest and the change is larger
// than the spread of every reference before it. Anything else (a ramp, a
// staircase) is not a step, with the first change as its onset.
StepPlace LastChangeAsStep(const std::vector<StepFrame>& frames, size_t firstChange) {
  const double after = frames.back().reference;
  size_t onset = frames.size() - 1;
  while (onset > 0 && std::fabs(frames[onset - 1].reference - after) <= kReferenceTolerance) {
    --onset;
  }
  const double held = frames[onset - 1].reference;
  size_t heldFrames = 0;
  while (heldFrames < onset &&
         std::fabs(frames[onset - 1 - heldFrames].reference - held) <= kReferenceTolerance) {
    ++heldFrames;
  }
  double lowest = held;
  double highest = held;
  for (size_t n = 0; n < onset; ++n) {
    lowest = std::min(lowest, frames[n].reference);
    highest = std::max(highest, frames[n].reference);
  }
  const double step = std::fabs(after - held);
  if (heldFrames < kRestFrames || step < kMinimumMoveDeg || step <= highest - lowest) {
    return {StepVerdict::kNotAStep, firstChange};
  }
  return {StepVerdict::kSettled, onset};
}

StepPlace FindStep(const std::vector<StepFrame>& frames) {
  const double before = frames.front().reference;
  const double after = frames.back().reference;
  double widest = 0;
  for (const StepFrame& f : frames) widest = std::max(widest, std::fabs(f.reference - before));
  if (widest < kMinimumMoveDeg) {
    return {SteppedBeforeFirstFrame(frames) ? StepVerdict::kSettled : StepVerdict::kNoStep, 0};
  }
  size_t onset = 0;
  while (std::fabs(frames[onset].reference - before) <= kReferenceTolerance) ++onset;
  for (size_t n = onset; n < frames.size(); ++n) {
    if (std::fabs(frames[n].reference - after) > kReferenceTolerance) {
      return LastChangeAsStep(frames, onset);
    }
  }
  if (std::fabs(after - before) < kMinimumMoveDeg) return {StepVerdict::kNotAStep, onset};
  return {StepVerdict::kSettled, onset};
}

double MeanOf(const std::vector<double>& y, size_t first) {
  double sum = 0;
  for (size_t n = first; n < y.size(); ++n) sum += y[n];
  return sum / static_cast<double>(y.size() - first);
}

void MeasurePwm(const std::vector<StepFrame>& frames, size_t onset, StepMetrics* m) {
  size_t saturated = 0;
  size_t run = 0;
  for (size_t n = onset; n < frames.size(); ++n) {
    const int magnitude = std::abs(frames[n].pwm);
    m->peakPwm = std::max(m->peakPwm, magnitude);
    run = magnitude >= kFullScaleShare * kPwmFullScale ? run + 1 : 0;
    if (run > 0) ++saturated;
    m->longestSaturatedFrames = std::max(m->longestSaturatedFrames, run);
  }
  m->saturatedPct =
      100.0 * static_cast<double>(saturated) / static_cast<double>(frames.size() - onset);
  if (m->longestSaturatedFrames >= kSaturatedRunFrames || m->saturatedPct >= kSaturatedSharePct) {
    m->flags |= kFlagSaturated;
  }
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
  if (m->riseMs >= 0) {
    m->riseStartMs = (x10 - static_cast<double>(zero)) * frameMs;
    m->riseEndMs = (x90 - static_cast<double>(zero)) * frameMs;
  }
  const auto highest = std::max_element(progress.begin() + static_cast<long>(zero), progress.end());
  const size_t k = static_cast<size_t>(highest - progress.begin());
  const double peak = PeakAround(progress, zero, y.size() - 1, k);
  m->peakMs = static_cast<double>(k - zero) * frameMs;
  m->peakDeg = m->startDeg + direction * peak;
  m->overshootPct = std::max(0.0, (peak - size) / size * 100.0);
}

// Index of the last frame outside the band around final (`zero` if none).
size_t LastOutsideBand(const std::vector<double>& y, size_t zero, const StepMetrics& m) {
  size_t lastOutside = zero;
  for (size_t n = zero; n < y.size(); ++n) {
    if (std::fabs(y[n] - m.finalDeg) > m.bandDeg) lastOutside = n;
  }
  return lastOutside;
}

// Settling time in ms from t = 0, the band's edge crossed after the last frame outside it.
double SettlingTime(const std::vector<double>& y, size_t zero, size_t lastOutside, double frameMs,
                    const StepMetrics& m) {
  if (std::fabs(y[lastOutside] - m.finalDeg) <= m.bandDeg) return 0;
  const double edge = m.finalDeg + (y[lastOutside] > m.finalDeg ? m.bandDeg : -m.bandDeg);
  const double x = CrossingBetween(y, zero, y.size() - 1, lastOutside, edge);
  return (x - static_cast<double>(zero)) * frameMs;
}

bool Hunts(const FinalWindow& w) {
  return (w.swingDeg > kHuntSwingDeg && w.periodic) || w.fullScaleShare > kPinnedHuntShare;
}

bool Chatters(const FinalWindow& w) {
  return w.meanDutyShare > kChatterMeanDutyShare &&
         w.reversalsPerSecond > kChatterReversalsPerSecond;
}

// The settled verdicts, once the angle's figures are in: settled needs the
// angle inside the band over the whole final window and no swing there beyond
// what a still joint shows (a spike or a disturbance late in the recording is
// not a settled joint); then a busy duty makes it chattering.
StepVerdict SettledVerdict(const std::vector<double>& y, size_t zero, const FinalWindow& w,
                           double frameMs, StepMetrics* m) {
  const size_t lastOutside = LastOutsideBand(y, zero, *m);
  const bool inside =
      lastOutside < w.first || std::fabs(y[lastOutside] - m->finalDeg) <= m->bandDeg;
  if (!inside || w.swingDeg > kStillSwingDeg) return StepVerdict::kNotSettled;
  m->settlingMs = SettlingTime(y, zero, lastOutside, frameMs, *m);
  return Chatters(w) ? StepVerdict::kChattering : StepVerdict::kSettled;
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
    case StepVerdict::kChattering:
      return "chattering";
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
                {kFlagStepBeforeRecording, "step_before_recording"},
                {kFlagSaturated, "saturated"},
                {kFlagNoDrive, "no_drive"},
                {kFlagClamped, "clamped"},
                {kFlagFell, "fell"}};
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
         verdict == StepVerdict::kHunting || verdict == StepVerdict::kChattering;
}

bool HasSettlingTime(StepVerdict verdict) {
  return verdict == StepVerdict::kSettled || verdict == StepVerdict::kChattering;
}

StepMetrics AnalyzeStep(const std::vector<StepFrame>& frames, double frameMs) {
  StepMetrics m;
  m.frames = frames.size();
  if (frames.size() < kShortestRecord) return m;
  m.targetDeg = frames.back().reference;
  std::vector<double> y(frames.size());
  for (size_t n = 0; n < frames.size(); ++n) y[n] = frames[n].measured;
  m.finalDeg = MeanOf(y, y.size() - kFinalAverageFrames);
  m.sseDeg = m.targetDeg - m.finalDeg;
  const StepPlace place = FindStep(frames);
  if (place.verdict != StepVerdict::kSettled) {
    m.verdict = place.verdict;
    return m;
  }
  // The frame sampled when the reference changed; a step that came before the
  // recording is read from the first frame on.
  const bool beforeRecording = place.onset == 0;
  if (beforeRecording) m.flags |= kFlagStepBeforeRecording;
  const size_t zero = beforeRecording ? 0 : place.onset - kTimeOriginFramesBeforeStep;
  m.onsetMs = static_cast<double>(zero) * frameMs;
  m.startDeg = y[zero];
  m.stepDeg = m.targetDeg - m.startDeg;
  MeasurePwm(frames, place.onset, &m);

  const RestReading rest = ReadRest(y, zero);
  m.noiseDeg = std::clamp(kNoiseSigmas * rest.sigmaDeg, kLeastNoiseDeg, kMostNoiseDeg);
  m.bandDeg = std::max(kBandShareOfStep * std::fabs(m.stepDeg), kBandNoiseMultiple * m.noiseDeg);
  if (rest.frames > 0 && rest.countsPerFrame > kMovingCountsPerFrame) {
    m.flags |= kFlagMovingAtStart;
  }
  const FinalWindow window = ReadFinalWindow(frames, y, zero, frameMs);
  m.huntPpDeg = window.swingDeg;
  m.finalMeanDutyPct = 100.0 * window.meanDutyShare;
  m.finalReversalsPerS = window.reversalsPerSecond;
  const bool hunting = Hunts(window);
  // A limit cycle is read at its middle, not wherever the last frames caught it.
  if (hunting) m.finalDeg = MeanOf(y, window.first);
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
  m.verdict = hunting ? StepVerdict::kHunting : SettledVerdict(y, zero, window, frameMs, &m);
  return m;
}

}  // namespace tools
