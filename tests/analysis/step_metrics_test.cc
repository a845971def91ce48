// Metrics checked against responses whose answer follows from their formula,
// sampled as the recorder samples: each frame's angle at the end of its 8 ms
// period, the reference applied at its start.
#include "analysis/step_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "analysis/rest_before_step.h"
#include "tests/support/case_names.h"

namespace tools {
namespace {

constexpr size_t kFrames = 256;
constexpr size_t kOnset = 16;  // first frame showing the new reference
constexpr double kPi = 3.141592653589793;

// Unit step response as a function of time in seconds.
using Response = std::function<double(double)>;

Response SecondOrder(double zeta, double omega) {
  const double wd = omega * std::sqrt(1 - zeta * zeta);
  return [=](double t) {
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
  };
}

Response FirstOrder(double tau) {
  return [=](double t) { return 1 - std::exp(-t / tau); };
}

// The step at t = 0, the sample of frame kOnset - 1; frame n is sampled at
// t = (n - kOnset + 1) frames.
std::vector<StepFrame> Sample(const Response& unit, double start, double step,
                              size_t frames = kFrames) {
  std::vector<StepFrame> out(frames);
  for (size_t n = 0; n < frames; ++n) {
    const bool stepped = n >= kOnset;
    const double t = stepped ? static_cast<double>(n - kOnset + 1) * kFrameMs / 1000.0 : 0.0;
    out[n].measured = start + step * (stepped ? unit(t) : 0.0);
    out[n].reference = stepped ? start + step : start;
    out[n].pwm = 1000;
  }
  return out;
}

// The true values, from the continuous response sampled finely.
struct Truth {
  double riseMs, overshootPct, settlingMs, iaeMs;
  double riseStartMs, riseEndMs, peakMs, peak;  // where a chart marks them
};

Truth TruthOf(const Response& unit, double band = 0.02) {
  constexpr double dt = 1e-6;
  double t10 = -1, t90 = -1, peak = 0, peakAt = 0, lastOutside = 0, iae = 0;
  const double end = static_cast<double>(kFrames - kOnset + 1) * kFrameMs / 1000.0;
  for (double t = 0; t < end; t += dt) {
    const double y = unit(t);
    if (t10 < 0 && y >= 0.1) t10 = t;
    if (t90 < 0 && y >= 0.9) t90 = t;
    if (y > peak) {
      peak = y;
      peakAt = t;
    }
    if (std::fabs(y - 1) > band) lastOutside = t;
    iae += std::fabs(1 - y) * dt;
  }
  return {(t90 - t10) * 1000, (peak - 1) * 100, lastOutside * 1000, iae * 1000,
          t10 * 1000,         t90 * 1000,       peakAt * 1000,      peak};
}

struct ShapeCase {
  const char* name;
  Response unit;
  double start, step;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class KnownShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(KnownShape, RiseOvershootSettlingIaeAndTheirMarksMatchTheContinuousResponse) {
  const ShapeCase& c = GetParam();
  const StepMetrics m = AnalyzeStep(Sample(c.unit, c.start, c.step));
  const Truth truth = TruthOf(c.unit);
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  EXPECT_EQ(m.flags, 0u) << FlagsText(m.flags);
  EXPECT_NEAR(m.startDeg, c.start, 1e-9);
  EXPECT_NEAR(m.targetDeg, c.start + c.step, 1e-9);
  EXPECT_DOUBLE_EQ(m.onsetMs, static_cast<double>(kOnset - kTimeOriginFramesBeforeStep) * kFrameMs);
  EXPECT_NEAR(m.riseMs, truth.riseMs, 0.5);
  EXPECT_NEAR(m.overshootPct, truth.overshootPct, 0.2);
  EXPECT_NEAR(m.settlingMs, truth.settlingMs, 0.5);
  EXPECT_NEAR(m.iaeMs, truth.iaeMs, 0.01 * truth.iaeMs);
  EXPECT_NEAR(m.sseDeg, 0.0, 1e-3);
  // The marks: the rise's ends interpolated as the rise is, the peak at its
  // frame (the sample nearest the true peak lies within a frame of it).
  EXPECT_NEAR(m.riseStartMs, truth.riseStartMs, 0.5);
  EXPECT_NEAR(m.riseEndMs, truth.riseEndMs, 0.5);
  EXPECT_NEAR(m.peakMs, truth.peakMs, kFrameMs);
  EXPECT_NEAR(m.peakDeg, c.start + c.step * truth.peak, 0.002 * std::fabs(c.step));
}

const ShapeCase kShapes[] = {
    {"second_order_up", SecondOrder(0.5, 30), 0, 10},
    {"second_order_down", SecondOrder(0.5, 30), 40, -25},
    {"first_order", FirstOrder(0.05), 0, 10},
    {"first_order_down", FirstOrder(0.05), 20, -30},
    {"lightly_damped", SecondOrder(0.3, 40), -10, 20},
    {"well_damped", SecondOrder(0.8, 25), 0, 10},
};
INSTANTIATE_TEST_SUITE_P(Steps, KnownShape, ::testing::ValuesIn(kShapes),
                         case_names::OwnName<ShapeCase>);

TEST(StepMetrics, FirstOrderIntegralsHaveTheirClosedForms) {
  // IAE = tau and ITAE = tau^2 for 1 - exp(-t / tau), normalised by the step.
  const StepMetrics m = AnalyzeStep(Sample(FirstOrder(0.05), 0, 10));
  EXPECT_NEAR(m.iaeMs, 50.0, 0.5);
  EXPECT_NEAR(m.itaeMsS, 2.5, 0.025);
}

TEST(StepMetrics, OvershootOfASecondOrderStepFollowsFromItsDampingRatio) {
  for (double zeta : {0.2, 0.4, 0.6}) {
    const StepMetrics m = AnalyzeStep(Sample(SecondOrder(zeta, 20), 0, 10));
    const double expected = 100 * std::exp(-kPi * zeta / std::sqrt(1 - zeta * zeta));
    EXPECT_NEAR(m.overshootPct, expected, 0.2) << "zeta " << zeta;
  }
}

// Files whose verdict is not a set of figures, and the flags that come with them.
struct VerdictCase {
  const char* name;
  std::function<std::vector<StepFrame>()> frames;
  StepVerdict verdict;
  uint32_t flags;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<StepFrame> WithNoise(std::vector<StepFrame> frames, double sigma) {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, sigma);
  for (StepFrame& f : frames) f.measured += noise(random);
  return frames;
}

std::vector<StepFrame> Constant(double angle, double reference) {
  return std::vector<StepFrame>(kFrames, StepFrame{angle, reference, 500});
}

const VerdictCase kVerdicts[] = {
    {"noisy_constant_reference", [] { return WithNoise(Constant(3.0, 3.0), 0.5); },
     StepVerdict::kNoStep, 0},
    {"ramped_reference",
     [] {
       std::vector<StepFrame> f = Sample(FirstOrder(0.05), 0, 10);
       for (size_t n = kOnset; n < kOnset + 10; ++n)
         f[n].reference = static_cast<double>(n - kOnset + 1);
       return f;
     },
     StepVerdict::kNotAStep, 0},
    {"pinned_chatter",
     [] {
       std::vector<StepFrame> f = Sample(FirstOrder(0.02), 0, 10);
       for (size_t n = kOnset; n < kFrames; ++n) {
         f[n].measured += n % 2 ? 0.05 : -0.05;
         f[n].pwm = n % 2 ? 32767 : -32767;
       }
       return f;
     },
     StepVerdict::kHunting, kFlagSaturated},
    {"one_degree_limit_cycle",
     [] {
       std::vector<StepFrame> f = Sample(SecondOrder(0.5, 30), 0, 10);
       for (size_t n = kOnset; n < kFrames; ++n) {
         f[n].measured += 0.5 * std::sin(2 * kPi * static_cast<double>(n) / 12.0);
       }
       return f;
     },
     StepVerdict::kHunting, 0},
    {"no_gains_falls_to_its_stop",
     [] {
       std::vector<StepFrame> f = Sample(FirstOrder(0.1), 0, -15);
       for (StepFrame& frame : f) frame.pwm = 0;
       for (size_t n = kOnset; n < kFrames; ++n) f[n].reference = 10;
       return f;
     },
     StepVerdict::kNoResponse, kFlagNoDrive},
    {"never_moves",
     [] {
       std::vector<StepFrame> f = Constant(3.0, 3.0);
       for (size_t n = kOnset; n < kFrames; ++n) f[n].reference = 13.0;
       return f;
     },
     StepVerdict::kNoResponse, 0},
    {"five_lines", [] { return Sample(FirstOrder(0.05), 0, 10, 5); }, StepVerdict::kTooShort, 0},
    {"late_disturbance",
     [] {
       std::vector<StepFrame> f = Sample(FirstOrder(0.05), 0, 10);
       for (size_t n = kFrames - 10; n < kFrames; ++n) f[n].measured += 1.0;
       return f;
     },
     StepVerdict::kNotSettled, 0},
    // One frame out of the band at the edge of the final window (64 frames):
    // inside it the step has not settled, one frame earlier it has.
    {"excursion_64_frames_from_the_end",
     [] {
       std::vector<StepFrame> f = Sample(FirstOrder(0.05), 0, 10);
       f[kFrames - 64].measured += 1.0;
       return f;
     },
     StepVerdict::kNotSettled, 0},
    {"excursion_65_frames_from_the_end",
     [] {
       std::vector<StepFrame> f = Sample(FirstOrder(0.05), 0, 10);
       f[kFrames - 65].measured += 1.0;
       return f;
     },
     StepVerdict::kSettled, 0},
    {"moving_before_the_step",
     [] {
       std::vector<StepFrame> f = Sample(SecondOrder(0.7, 30), 0, 10);
       for (size_t n = 0; n < kOnset; ++n) f[n].measured = -1.0 + static_cast<double>(n) / 15.0;
       return f;
     },
     StepVerdict::kSettled, kFlagMovingAtStart},
};

class Verdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(Verdicts, AreTrueToTheRecording) {
  const VerdictCase& c = GetParam();
  const StepMetrics m = AnalyzeStep(c.frames());
  EXPECT_EQ(std::string(VerdictText(m.verdict)), VerdictText(c.verdict));
  EXPECT_EQ(FlagsText(m.flags), FlagsText(c.flags));
  if (!HasShape(m.verdict)) {
    EXPECT_LT(m.riseMs, 0);
    EXPECT_LT(m.overshootPct, 0);
  }
  if (m.verdict != StepVerdict::kSettled) {
    EXPECT_LT(m.settlingMs, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Verdicts, ::testing::ValuesIn(kVerdicts),
                         case_names::OwnName<VerdictCase>);

// A recording that opens on frames the robot played before the test's first
// command: the last references of a posture move still playing, the hold the
// step starts from, then the step (what a real-time session records when the
// test is asked for while the robot still moves). The test's step is the
// reference's last change, and the earlier frames change none of its figures,
// provided the hold before it lasts the rest's 8 frames and the change is larger
// than every reference before it spreads; otherwise it is no single step.
struct EarlierReferencesCase {
  const char* name;
  std::vector<double> earlier;  // references of frames 0, 1, ... before the hold
  StepVerdict verdict;
};

void PrintTo(const EarlierReferencesCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr double kHeldDeg = 61.699247;
constexpr double kTargetDeg = 29.999956;

std::vector<double> RampInto(double from, size_t frames) {
  std::vector<double> ramp;
  for (size_t n = 0; n < frames; ++n) {
    ramp.push_back(from + (kHeldDeg - from) * static_cast<double>(n) / static_cast<double>(frames));
  }
  return ramp;
}

const EarlierReferencesCase kEarlierReferences[] = {
    // The frames of a real-time session: 59.317690, 59.158809, then the hold.
    {"posture_tail_then_the_hold", {59.317690, 59.158809}, StepVerdict::kSettled},
    {"posture_ramp_then_a_hold_of_the_rest", RampInto(58.0, kOnset - kRestFrames),
     StepVerdict::kSettled},
    {"hold_a_frame_shorter_than_the_rest", RampInto(58.0, kOnset - kRestFrames + 1),
     StepVerdict::kNotAStep},
    // Two steps: the earlier one larger than the last.
    {"staircase_whose_first_step_is_larger",
     {kHeldDeg + 40, kHeldDeg + 40},
     StepVerdict::kNotAStep},
};

class EarlierReferences : public ::testing::TestWithParam<EarlierReferencesCase> {};

TEST_P(EarlierReferences, AreNotTakenForTheStep) {
  const EarlierReferencesCase& c = GetParam();
  const std::vector<StepFrame> clean =
      Sample(SecondOrder(0.6, 30), kHeldDeg, kTargetDeg - kHeldDeg);
  std::vector<StepFrame> frames = clean;
  for (size_t n = 0; n < c.earlier.size(); ++n) {
    frames[n].reference = c.earlier[n];
    frames[n].pwm = 0;  // the leg's gains still off
  }
  const StepMetrics m = AnalyzeStep(frames);
  ASSERT_EQ(std::string(VerdictText(m.verdict)), VerdictText(c.verdict));
  if (c.verdict != StepVerdict::kSettled) return;
  const StepMetrics expected = AnalyzeStep(clean);
  EXPECT_EQ(FlagsText(m.flags), FlagsText(expected.flags));
  EXPECT_DOUBLE_EQ(m.onsetMs, expected.onsetMs);
  EXPECT_DOUBLE_EQ(m.startDeg, kHeldDeg);
  EXPECT_DOUBLE_EQ(m.targetDeg, kTargetDeg);
  EXPECT_DOUBLE_EQ(m.riseMs, expected.riseMs);
  EXPECT_DOUBLE_EQ(m.overshootPct, expected.overshootPct);
  EXPECT_DOUBLE_EQ(m.settlingMs, expected.settlingMs);
  EXPECT_DOUBLE_EQ(m.noiseDeg, expected.noiseDeg);
  EXPECT_DOUBLE_EQ(m.iaeMs, expected.iaeMs);
  EXPECT_DOUBLE_EQ(m.itaeMsS, expected.itaeMsS);
  EXPECT_EQ(m.peakPwm, expected.peakPwm);
}

INSTANTIATE_TEST_SUITE_P(Files, EarlierReferences, ::testing::ValuesIn(kEarlierReferences),
                         case_names::OwnName<EarlierReferencesCase>);

TEST(StepMetrics, ALimitCycleIsMeasuredPeakToPeakAndReadAtItsMiddle) {
  std::vector<StepFrame> f = Sample(SecondOrder(0.5, 30), 0, 10);
  for (size_t n = kOnset; n < kFrames; ++n) {
    f[n].measured += 0.5 * std::sin(2 * kPi * static_cast<double>(n) / 12.0);
  }
  const StepMetrics m = AnalyzeStep(f);
  EXPECT_NEAR(m.huntPpDeg, 1.0, 0.05);
  EXPECT_NEAR(m.finalDeg, 10.0, 0.02);
}

TEST(StepMetrics, NoiseWidensTheBandWithoutDelayingTheSettling) {
  // Noise of 0.6 count on a 2 degree step: the band is twice the noise level
  // (twice its standard deviation, at least a count), above 2 % of the step.
  const Response unit = SecondOrder(0.7, 30);
  const StepMetrics m = AnalyzeStep(WithNoise(Sample(unit, 0, 2), 0.05));
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  EXPECT_GE(m.noiseDeg, kEncoderCountDeg);
  EXPECT_LE(m.noiseDeg, 2 * kEncoderCountDeg);
  EXPECT_GT(m.bandDeg, 0.02 * 2);
  // Settled into the widened band no later than the clean response into 2 %.
  EXPECT_LE(m.settlingMs, TruthOf(unit).settlingMs + kFrameMs);
  EXPECT_DOUBLE_EQ(m.bandDeg, 2 * m.noiseDeg);
}

TEST(StepMetrics, QuantisedSmallStepIsJudgedAgainstTwoEncoderCounts) {
  std::vector<StepFrame> frames = Sample(SecondOrder(0.7, 30), 0, 1.0);
  for (StepFrame& f : frames)
    f.measured = std::round(f.measured / kEncoderCountDeg) * kEncoderCountDeg;
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  EXPECT_DOUBLE_EQ(m.bandDeg, 2 * kEncoderCountDeg);
}

TEST(StepMetrics, PwmFiguresCoverOnlyTheFramesFromTheStepOn) {
  std::vector<StepFrame> frames = Sample(SecondOrder(0.5, 30), 0, 10);
  for (size_t n = 0; n < kFrames; ++n) frames[n].pwm = n < kOnset ? -32767 : 1000;
  for (size_t n = kOnset; n < kOnset + 24; ++n) frames[n].pwm = 32767;
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_EQ(m.peakPwm, 32767);
  EXPECT_DOUBLE_EQ(m.saturatedPct, 100.0 * 24 / (kFrames - kOnset));
  EXPECT_EQ(m.flags, static_cast<uint32_t>(kFlagSaturated));
}

}  // namespace
}  // namespace tools
