/*
 * Turns a test plan into the angle commanded in each frame, and checks the operator's answers
 * before they enter a plan. Dwell timing is the base: test length, frame count and sine offset all
 * derive from DwellOf, so they agree on where a dwell begins and ends. FrameValue adds the offset
 * to the held angle and converts the sum to micro-radians. The parsers and checks write a reason
 * on refusal and leave the caller's value unchanged.
 */
#include "probe/probe_plan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "probe/probe_angles.h"
#include "probe/probe_joints.h"

namespace probe {

namespace {

// The carriage return counts as blank, so a line ending in CR LF still parses.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Rounds up to whole periods. The 1e-9 keeps a product that rounding put just above a whole number
// from costing an extra period. For 2 s at 1 Hz it finds 2 periods, which a `least` of 4 raises to
// 4.
int32_t WholePeriods(double seconds, double hz, int32_t least) {
  const auto periods = static_cast<int32_t>(std::ceil(seconds * hz - 1e-9));
  return periods < least ? least : periods;
}

double SineOffset(const TestPlan& plan, double t) {
  for (int i = 0; i < plan.frequencyCount; ++i) {
    const SineDwell dwell = DwellOf(plan, i);
    // Half-open, so the instant where two dwells meet belongs to the later one. Dwells last whole
    // periods and each sine starts at phase 0, so the reference has no jump there.
    if (t >= dwell.startS && t < dwell.startS + dwell.LengthS()) {
      return plan.amplitudeDeg * std::sin(2.0 * kPi * dwell.hz * (t - dwell.startS));
    }
  }
  return 0.0;
}

double ChirpPhase(const TestPlan& plan, double t) {
  const double ratio = plan.toHz / plan.fromHz;
  // With equal frequencies the logarithm is 0 and the formula below would divide by it; the phase
  // is then that of a plain sine.
  if (std::fabs(ratio - 1.0) < 1e-12) return 2.0 * kPi * plan.fromHz * t;
  const double logRatio = std::log(ratio);
  // The integral of the rising frequency over time, which keeps the sine continuous. From 0.5 to
  // 10 Hz in 20 s the ratio is 20, and the sweep makes 0.5 * 20 / ln 20 * 19, about 63.4 periods.
  return 2.0 * kPi * plan.fromHz * plan.durationS / logRatio *
         (std::exp(logRatio * t / plan.durationS) - 1.0);
}

// A copy of one comma-separated field, without blanks around it.
void FieldOf(const char* begin, const char* end, char* field, size_t size) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  size_t length = static_cast<size_t>(end - begin);
  if (length + 1 > size) length = size - 1;
  std::memcpy(field, begin, length);
  field[length] = '\0';
}

}  // namespace

// Each start is the sum of the lengths before it. For 0.5, 1 and 2 Hz every dwell has 1 settling
// and 4 measured periods, lasting 10, 5 and 2.5 s, so they start at 0, 10 and 15 s. An index past
// the list gives the last dwell.
SineDwell DwellOf(const TestPlan& plan, int index) {
  SineDwell dwell;
  double start = 0.0;
  for (int i = 0; i <= index && i < plan.frequencyCount; ++i) {
    dwell.hz = plan.frequencies[i];
    dwell.startS = start;
    dwell.settlePeriods = WholePeriods(kSettleSeconds, dwell.hz, 1);
    dwell.measuredPeriods = WholePeriods(kMeasureSeconds, dwell.hz, kMeasurePeriods);
    start += dwell.LengthS();
  }
  return dwell;
}

double LengthSeconds(const TestPlan& plan) {
  switch (plan.kind) {
    case TestKind::kSine: {
      // Without frequencies DwellOf returns a dwell of 0 Hz, whose length would be 0 divided by 0.
      if (plan.frequencyCount == 0) return 0.0;
      const SineDwell last = DwellOf(plan, plan.frequencyCount - 1);
      return last.startS + last.LengthS();
    }
    case TestKind::kChirp:
      return plan.durationS;
    case TestKind::kRelay:
    default:
      return kRelayMaxSeconds;
  }
}

int32_t FrameCount(const TestPlan& plan) {
  // Rounds up so that a partly used frame counts: 17.5 s is 2187.5 frames, giving 2188. The
  // negated comparison below also sends a NaN to the upper limit.
  const double frames = std::ceil(LengthSeconds(plan) / kFrameSeconds - 1e-9);
  if (!(frames < kMaxTestFrames)) return kMaxTestFrames;
  return frames < 1.0 ? 1 : static_cast<int32_t>(frames);
}

double OffsetAt(const TestPlan& plan, double t) {
  switch (plan.kind) {
    case TestKind::kSine:
      return SineOffset(plan, t);
    case TestKind::kChirp:
      if (t < 0.0 || t >= plan.durationS) return 0.0;
      return plan.amplitudeDeg * std::sin(ChirpPhase(plan, t));
    // A relay's switches are not a function of time, so it has no offset here.
    case TestKind::kRelay:
    default:
      return 0.0;
  }
}

int32_t FrameValue(const TestPlan& plan, double centerDeg, int32_t k) {
  // Frame 0 is taken at 4 ms. The held angle is added before the conversion, so rounding toward
  // zero acts on the whole angle, not on the offset.
  return FrameValueOf(centerDeg + OffsetAt(plan, (k + 0.5) * kFrameSeconds));
}

bool ParseNumber(const char* text, double* value) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (end == text) return false;
  while (IsBlank(*end)) ++end;
  // strtod also accepts "inf" and "nan" and turns an overflow into infinity; all are refused here.
  if (*end != '\0' || !std::isfinite(parsed)) return false;
  *value = parsed;
  return true;
}

bool ParseFrequencies(const char* text, TestPlan* plan, char* why, size_t whySize) {
  TestPlan parsed = *plan;
  // Makes LengthSeconds below add up the dwells whatever kind the caller's plan has. Only the
  // frequencies and their count are copied back.
  parsed.kind = TestKind::kSine;
  parsed.frequencyCount = 0;
  const char* begin = text;
  for (;;) {
    const char* comma = std::strchr(begin, ',');
    const char* end = comma != nullptr ? comma : begin + std::strlen(begin);
    char field[32];
    FieldOf(begin, end, field, sizeof field);
    double hz = 0.0;
    // An empty field, as in "1,,2" or after a trailing comma, is no number and is refused here
    // too.
    if (!ParseNumber(field, &hz) || !(hz > 0.0)) {
      std::snprintf(why, whySize,
                    "\"%s\" is not a frequency: give Hz above 0, separated by commas (0.5,1,2)",
                    field);
      return false;
    }
    if (hz > kMaxHz) {
      std::snprintf(
          why, whySize,
          "%g Hz is above %g Hz, the highest an 8 ms frame follows with 4 frames a period", hz,
          kMaxHz);
      return false;
    }
    // Tested before the store, so a 17th frequency cannot write past the array.
    if (parsed.frequencyCount == kMaxFrequencies) {
      std::snprintf(why, whySize, "at most %d frequencies", kMaxFrequencies);
      return false;
    }
    parsed.frequencies[parsed.frequencyCount++] = hz;
    if (comma == nullptr) break;
    begin = comma + 1;
  }
  // Low frequencies use up the time quickly: at 0.1 Hz five periods take 50 s, so three such
  // dwells make 150 s and are refused.
  const double length = LengthSeconds(parsed);
  if (length > kMaxTestSeconds) {
    std::snprintf(why, whySize, "these dwells would take %.1f s; a test takes at most %g s", length,
                  kMaxTestSeconds);
    return false;
  }
  plan->frequencyCount = parsed.frequencyCount;
  std::memcpy(plan->frequencies, parsed.frequencies, sizeof plan->frequencies);
  return true;
}

bool CheckAmplitude(const TestPlan& plan, double amplitudeDeg, int joint, double centerDeg,
                    char* why, size_t whySize) {
  const char* what = plan.kind == TestKind::kRelay ? "relay height" : "amplitude";
  // Written as a negation so that a NaN is refused as well.
  if (!(amplitudeDeg >= kMinAmplitudeDeg)) {
    std::snprintf(why, whySize, "the %s must be at least %g deg", what, kMinAmplitudeDeg);
    return false;
  }
  if (joint < 0 || joint >= kJointCount) {
    std::snprintf(why, whySize, "no joint chosen");
    return false;
  }
  const JointRange& range = kJointRanges[joint];
  // The nearer stop decides, and touching it is allowed: HEAD_NOD held at 0 with stops at -20 and
  // 50 takes 20 deg but not 21.
  if (centerDeg - amplitudeDeg < range.minDeg || centerDeg + amplitudeDeg > range.maxDeg) {
    std::snprintf(why, whySize,
                  "%s %g deg takes %s beyond its range: it holds %.1f deg, its stops are %.1f and "
                  "%.1f deg",
                  what, amplitudeDeg, kJointNames[joint], centerDeg, range.minDeg, range.maxDeg);
    return false;
  }
  return true;
}

bool CheckFromHz(double hz, char* why, size_t whySize) {
  // The upper limit is excluded, since "to" must be above "from" yet may not exceed kMaxHz.
  if (!(hz >= kMinChirpHz) || !(hz < kMaxHz)) {
    std::snprintf(why, whySize, "from must be at least %g Hz and below %g Hz", kMinChirpHz, kMaxHz);
    return false;
  }
  return true;
}

// `fromHz` must already have been accepted by CheckFromHz. Exactly kMaxHz is allowed.
bool CheckToHz(double fromHz, double hz, char* why, size_t whySize) {
  if (hz > kMaxHz) {
    std::snprintf(why, whySize,
                  "%g Hz is above %g Hz, the highest an 8 ms frame follows with 4 frames a period",
                  hz, kMaxHz);
    return false;
  }
  if (!(hz > fromHz)) {
    std::snprintf(why, whySize, "to must be above from (%g Hz)", fromHz);
    return false;
  }
  return true;
}

bool CheckDuration(double seconds, char* why, size_t whySize) {
  if (!(seconds > 0.0)) {
    std::snprintf(why, whySize, "the duration must be above 0 s");
    return false;
  }
  if (seconds > kMaxTestSeconds) {
    std::snprintf(why, whySize, "a test takes at most %g s", kMaxTestSeconds);
    return false;
  }
  return true;
}

void FormatNumber(double value, char* text, size_t size) {
  std::snprintf(text, size, "%g", value);
}

void FormatFrequencies(const TestPlan& plan, char* text, size_t size) {
  size_t used = 0;
  text[0] = '\0';
  // snprintf returns the length it would have needed, so `used` can pass `size` when the text is
  // cut. The condition then ends the loop before `size - used` could wrap around.
  for (int i = 0; i < plan.frequencyCount && used + 1 < size; ++i) {
    const int written =
        std::snprintf(text + used, size - used, i == 0 ? "%g" : ",%g", plan.frequencies[i]);
    if (written < 0) break;
    used += static_cast<size_t>(written);
  }
}

}  // namespace probe
