// Metrics checked against responses whose answer follows from their formula.
#include "tools/step_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "tests/support/case_names.h"

namespace tools {
namespace {

// At 8 ms a frame this covers 2.048 s, enough for the well-damped shapes below to settle.
constexpr int kFrames = 256;
constexpr double kPi = 3.141592653589793;

// Unit step response as a function of time in seconds.
using Response = std::function<double(double)>;

// Closed form of an underdamped second-order system that starts at rest. zeta must stay below 1:
// at 1 the damped frequency is zero and the sine term divides by zero.
Response SecondOrder(double zeta, double omega) {
  const double wd = omega * std::sqrt(1 - zeta * zeta);
  return [=](double t) {
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(wd * t) + zeta / std::sqrt(1 - zeta * zeta) * std::sin(wd * t));
  };
}

// Reaches about 63 % of the step at t = tau and approaches 1 from below, so its true overshoot is
// zero.
Response FirstOrder(double tau) {
  return [=](double t) { return 1 - std::exp(-t / tau); };
}

// Scales a unit response to `step` degrees and shifts it by `start`. Both signals rest at `start`
// before onsetFrame, and the response's clock begins there: with onsetFrame 5, frame 5 is t = 0
// and frame 6 is t = 8 ms.
std::vector<StepFrame> Sample(const Response& unit, double start, double step, int onsetFrame = 0) {
  std::vector<StepFrame> frames(kFrames);
  for (int n = 0; n < kFrames; ++n) {
    const double t = (n - onsetFrame) * kFrameMs / 1000.0;
    frames[n].measured = n < onsetFrame ? start : start + step * unit(t);
    frames[n].reference = n < onsetFrame ? start : start + step;
  }
  return frames;
}

// The true values, from the continuous response sampled finely.
struct Truth {
  double riseMs, overshootPct, settlingMs;
};

// Scans two seconds in steps of 10 microseconds, far finer than the 8 ms frames. Rise runs from
// first reaching 10 % to first reaching 90 %. Settling is the last moment outside 2 % of the
// target, so a response that enters the band and swings out again counts from the later exit.
Truth TruthOf(const Response& unit) {
  constexpr double dt = 1e-5;
  double t10 = -1, t90 = -1, peak = 0, lastOutside = 0;
  for (double t = 0; t < 2.0; t += dt) {
    const double y = unit(t);
    if (t10 < 0 && y >= 0.1) t10 = t;
    if (t90 < 0 && y >= 0.9) t90 = t;
    peak = std::max(peak, y);
    if (std::fabs(y - 1) > 0.02) lastOutside = t;
  }
  return {(t90 - t10) * 1000, (peak - 1) * 100, lastOutside * 1000};
}

struct ShapeCase {
  const char* name;
  Response unit;
  double start, step;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
  *os << c.name;
}

class KnownShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(KnownShape, RiseOvershootAndSettlingMatchTheFormula) {
  const ShapeCase& c = GetParam();
  const StepMetrics m = AnalyzeStep(Sample(c.unit, c.start, c.step));
  const Truth truth = TruthOf(c.unit);
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  EXPECT_NEAR(m.startDeg, c.start, 1e-9);
  EXPECT_NEAR(m.targetDeg, c.start + c.step, 1e-9);
  EXPECT_NEAR(m.riseMs, truth.riseMs, 2.0);  // interpolation between 8 ms frames
  EXPECT_NEAR(m.overshootPct, truth.overshootPct, 0.3);
  EXPECT_NEAR(m.settlingMs, truth.settlingMs, 4.0);
  EXPECT_NEAR(m.sseDeg, 0.0, 1e-3);
}

// "downwards" and "nonzero_start" reuse the response of "underdamped", so neither the sign nor the
// offset of a step may change its rise, overshoot or settling.
const ShapeCase kShapes[] = {
    {"underdamped", SecondOrder(0.5, 30), 0, 10},
    {"lightly_damped", SecondOrder(0.3, 40), 0, 20},
    {"well_damped", SecondOrder(0.8, 25), 0, 10},
    {"downwards", SecondOrder(0.5, 30), 0, -15},
    {"nonzero_start", SecondOrder(0.5, 30), 40, 25},
    {"first_order", FirstOrder(0.05), 0, 10},
};
INSTANTIATE_TEST_SUITE_P(Steps, KnownShape, ::testing::ValuesIn(kShapes),
                         case_names::OwnName<ShapeCase>);

TEST(StepMetrics, OvershootOfASecondOrderStepFollowsFromItsDampingRatio) {
  for (double zeta : {0.2, 0.4, 0.6}) {
    const StepMetrics m = AnalyzeStep(Sample(SecondOrder(zeta, 20), 0, 10));
    // The overshoot does not depend on omega; a zeta of 0.4 gives about 25.4 %.
    const double expected = 100 * std::exp(-kPi * zeta / std::sqrt(1 - zeta * zeta));
    EXPECT_NEAR(m.overshootPct, expected, 0.5) << "zeta " << zeta;
  }
}

TEST(StepMetrics, TimesCountFromTheFrameWhereTheReferenceSteps) {
  const Response unit = SecondOrder(0.5, 30);
  const StepMetrics late = AnalyzeStep(Sample(unit, 0, 10, /*onsetFrame=*/5));
  const StepMetrics prompt = AnalyzeStep(Sample(unit, 0, 10));
  EXPECT_DOUBLE_EQ(late.onsetMs, 40.0);
  EXPECT_NEAR(late.riseMs, prompt.riseMs, 1e-9);
  EXPECT_NEAR(late.settlingMs, prompt.settlingMs, 1e-6);
}

TEST(StepMetrics, NoiseWidensTheBandSoANoisyButSettledStepStillSettles) {
  std::vector<StepFrame> frames = Sample(SecondOrder(0.7, 30), 0, 5);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 0.05);
  for (StepFrame& f : frames) f.measured += noise(random);
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  EXPECT_NEAR(m.noiseDeg, 0.05, 0.02);
  // 0.03 is the lowest noise estimate that the tolerance above admits, which puts this floor at
  // 0.09 degrees.
  EXPECT_GE(m.bandDeg, 3 * 0.03);
  EXPECT_LT(m.settlingMs, 400);
}

TEST(StepMetrics, QuantisedSmallStepIsJudgedAgainstTwoEncoderCounts) {
  std::vector<StepFrame> frames = Sample(SecondOrder(0.7, 30), 0, 1.0);
  for (StepFrame& f : frames)
    f.measured = std::round(f.measured / kEncoderCountDeg) * kEncoderCountDeg;
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_EQ(m.verdict, StepVerdict::kSettled);
  // Rounding moves a sample by at most half a count, so a band of two counts keeps quantisation
  // alone from unsettling the joint.
  EXPECT_DOUBLE_EQ(m.bandDeg, 2 * kEncoderCountDeg);
}

TEST(StepMetrics, AJointThatNeverMovesHasNoResponseRatherThanNumbers) {
  // The joint stays at 3 while the reference asks for 13, so the whole 10 degrees remain as
  // steady-state error.
  std::vector<StepFrame> frames(kFrames, StepFrame{3.0, 13.0, 0});
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_EQ(m.verdict, StepVerdict::kNoResponse);
  EXPECT_STREQ(VerdictText(m.verdict), "no response");
  EXPECT_NEAR(m.sseDeg, 10.0, 1e-9);
}

TEST(StepMetrics, AnOscillationThatGoesOnToTheEndIsNotSettled) {
  // The envelope decays as exp(-0.2 t), so about two thirds of the swing is left after 2 s; a
  // negative settling time stands for none.
  const StepMetrics m = AnalyzeStep(Sample(SecondOrder(0.01, 20), 0, 10));
  EXPECT_EQ(m.verdict, StepVerdict::kNotSettled);
  EXPECT_LT(m.settlingMs, 0);
}

TEST(StepMetrics, AReferenceThatDoesNotMoveIsNoStep) {
  std::vector<StepFrame> frames(kFrames, StepFrame{3.0, 3.05, 0});
  EXPECT_EQ(AnalyzeStep(frames).verdict, StepVerdict::kNoStep);
}

TEST(StepMetrics, ErrorIntegralsAndSteadyStateErrorAreNormalisedByTheStep) {
  // A joint that stops at 90 % of a 10 degree step at once: |e| = 1 deg everywhere.
  std::vector<StepFrame> frames(kFrames, StepFrame{9.0, 10.0, 0});
  // Starting at 0 makes this a 10 degree step, against which the remaining 1 degree is 10 %.
  frames[0].measured = 0;
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_NEAR(m.sseDeg, 1.0, 1e-9);
  EXPECT_NEAR(m.ssePct, 10.0, 1e-9);
  // frame 0 has |e| = 10 (1.0 normalised), the rest 0.1 each, 8 ms apiece
  EXPECT_NEAR(m.iaeMs, 8.0 * (1.0 + 0.1 * (kFrames - 1)), 1e-6);
}

TEST(StepMetrics, PwmPeakAndSaturationShare) {
  std::vector<StepFrame> frames = Sample(SecondOrder(0.5, 30), 0, 10);
  // 64 of 256 frames are the expected 25 %, and the negative sign shows that peak and saturation
  // go by magnitude.
  for (int n = 0; n < kFrames; ++n) frames[n].pwm = n < 64 ? -32767 : 1000;
  const StepMetrics m = AnalyzeStep(frames);
  EXPECT_EQ(m.peakPwm, 32767);
  EXPECT_DOUBLE_EQ(m.saturationPct, 25.0);
}

}  // namespace
}  // namespace tools
