// The probe's frequency response against loops whose response is known
// exactly: a resonant second-order loop, a pure delay, both together, each
// driven by sine dwells and by a chirp at the frame rate, and the same with
// encoder noise.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analysis/probe_analysis.h"
#include "tests/analysis/probe_signals.h"

namespace tools {
namespace {

using testing::KnownLoop;

// A naturalHz of 0 selects the pure delay, and damping then plays no part.
struct LoopCase {
  const char* name;
  double naturalHz;
  double damping;
  int delayFrames;
};

// The pure delay has a gain of 1 at each frequency and shows in the phase alone: three frames are
// 24 ms, a lag of 129.6° at 15 Hz.
const LoopCase kLoops[] = {
    {"resonant_second_order", 6.0, 0.35, 0},
    {"pure_delay_of_three_frames", 0, 0, 3},
    {"damped_second_order_behind_a_frame", 4.0, 0.7, 1},
};

// Goes through the file text, so the six-decimal rounding and the parser are part of what is
// tested. EXPECT is used because ASSERT cannot return from a function that yields a value.
ProbeRecord RecordOf(const testing::ProbeRows& rows) {
  ProbeRecord record;
  std::string error;
  EXPECT_TRUE(ParseProbeRecord(testing::ProbeFileText(rows), &record, &error)) << error;
  return record;
}

// An amplitude ratio, hence 20 and not 10: a gain of 0.5 is about -6 dB.
double GainDb(std::complex<double> h) {
  return 20 * std::log10(std::abs(h));
}

// Lies within half a turn of zero, so a lag of 190° comes out as +170°. Comparisons with an
// unwrapped phase go through PhaseError.
double PhaseDeg(std::complex<double> h) {
  return std::arg(h) * 180 / std::numbers::pi;
}

// The measured phase, unwrapped along frequency, against the exact one
// taken to the same turn.
double PhaseError(double measured, std::complex<double> h) {
  // The nearest whole number of turns is taken off. With -185 measured and +170 exact the
  // difference is -355, which rounds to -1 turn and leaves an error of 5°.
  const double exact = PhaseDeg(h);
  return measured - exact - 360 * std::round((measured - exact) / 360);
}

// The exact response is taken at each point's own frequency, so a small offset from the frequency
// asked for is not counted as a gain or phase error. An empty list must fail first, since the loop
// would otherwise pass without checking anything.
void ExpectResponse(const ProbeAnalysis& a, const KnownLoop& loop, double db, double deg) {
  ASSERT_FALSE(a.points.empty());
  for (const FrequencyPoint& p : a.points) {
    const std::complex<double> h = loop.Response(p.frequencyHz);
    EXPECT_NEAR(p.gainDb, GainDb(h), db) << p.frequencyHz << " Hz";
    EXPECT_NEAR(PhaseError(p.phaseDeg, h), 0, deg) << p.frequencyHz << " Hz";
  }
}

// GoogleTest builds a new fixture for each test and parameter, so the loop's state does not carry
// over. Within one test, Drive resets it before each run.
class KnownLoopTest : public ::testing::TestWithParam<LoopCase> {
 protected:
  KnownLoop loop_{GetParam().naturalHz, GetParam().damping, GetParam().delayFrames};
};

TEST_P(KnownLoopTest, SineDwellsGiveTheExactGainAndPhaseUpToFifteenHertz) {
  const std::vector<double> asked = {0.5, 1, 2, 4, 6, 8, 11, 15};
  const ProbeRecord record =
      RecordOf(testing::Drive(loop_, testing::SineDwellReference(asked, 5, 20)));
  ProbeAnalysis a;
  std::string error;
  ASSERT_TRUE(AnalyzeProbe(record, {}, &a, &error)) << error;
  EXPECT_EQ(a.shape.kind, ProbeKind::kSine);
  ASSERT_EQ(a.points.size(), asked.size());
  for (size_t n = 0; n < asked.size(); ++n) {
    // The tolerance is relative, a thousandth of the frequency asked for: 0.0005 Hz at 0.5 Hz and
    // 0.015 Hz at 15 Hz.
    EXPECT_NEAR(a.points[n].frequencyHz, asked[n], 1e-3 * asked[n]);
    EXPECT_LT(a.points[n].residualPct, 1.0) << asked[n] << " Hz";
  }
  ExpectResponse(a, loop_, 0.2, 2.0);
}

TEST_P(KnownLoopTest, AChirpGivesTheExactGainAndPhaseOverItsSweep) {
  const ProbeRecord record =
      RecordOf(testing::Drive(loop_, testing::ChirpReference(0.5, 15, 30, 5, 20)));
  ProbeContext asked;
  asked.chirpFromHz = 0.5;
  asked.chirpToHz = 15;
  // The same recording is analysed twice, without the sweep's limits and with them, and has to
  // meet the same bounds both times.
  for (const ProbeContext& context : {ProbeContext{}, asked}) {
    ProbeAnalysis a;
    std::string error;
    ASSERT_TRUE(AnalyzeProbe(record, context, &a, &error)) << error;
    EXPECT_EQ(a.shape.kind, ProbeKind::kChirp);
    EXPECT_LE(a.points.front().frequencyHz, 0.6);
    EXPECT_GE(a.points.back().frequencyHz, 14.0);
    for (const FrequencyPoint& p : a.points) EXPECT_GT(p.coherence, 0.99) << p.frequencyHz;
    ExpectResponse(a, loop_, 0.2, 2.0);
  }
}

TEST_P(KnownLoopTest, EncoderNoiseLeavesTheResponseAndShowsInResidualAndCoherence) {
  testing::ProbeRows sine =
      testing::Drive(loop_, testing::SineDwellReference({1, 4, 8, 15}, 5, 20));
  testing::ProbeRows chirp = testing::Drive(loop_, testing::ChirpReference(0.5, 15, 30, 5, 20));
  // The noise of ±0.15° rides on a 5° sine. The fixed seed repeats the same draws, so the
  // tolerances below meet the same data on each run.
  testing::AddEncoderNoise(&sine, 0.15, 7);
  testing::AddEncoderNoise(&chirp, 0.15, 7);
  ProbeAnalysis a, b;
  std::string error;
  ASSERT_TRUE(AnalyzeProbe(RecordOf(sine), {}, &a, &error)) << error;
  ASSERT_TRUE(AnalyzeProbe(RecordOf(chirp), {}, &b, &error)) << error;
  ExpectResponse(a, loop_, 0.3, 3.0);
  ExpectResponse(b, loop_, 0.5, 3.0);
  for (const FrequencyPoint& p : a.points) EXPECT_GT(p.residualPct, 0.5) << p.frequencyHz;
  double lowest = 1;
  for (const FrequencyPoint& p : b.points) lowest = std::min(lowest, p.coherence);
  // Only the lowest coherence is held to this limit, as points with little noise may stay close to
  // 1.
  EXPECT_LT(lowest, 0.999);
}

INSTANTIATE_TEST_SUITE_P(Loops, KnownLoopTest, ::testing::ValuesIn(kLoops),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProbeSummaryTest, BandwidthPeakAndCrossoverOfAKnownLoop) {
  KnownLoop loop(6.0, 0.35, 2);
  const ProbeRecord record =
      RecordOf(testing::Drive(loop, testing::ChirpReference(0.5, 15, 40, 5, 20)));
  ProbeAnalysis a;
  std::string error;
  ASSERT_TRUE(AnalyzeProbe(record, {}, &a, &error)) << error;
  // The exact figures, by bisection on the loop's own response.
  auto solve = [](auto above, double low, double high) {
    // Needs above(low) true, above(high) false and a single change between them. Sixty halvings
    // shrink a bracket of 14 Hz below the resolution of a double.
    for (int n = 0; n < 60; ++n) {
      const double mid = (low + high) / 2;
      (above(mid) ? low : high) = mid;
    }
    return low;
  };
  // The bracket starts at the natural frequency, where the gain is 1/(2 · 0.35), about +3.1 dB,
  // and so still above -3 dB.
  const double bandwidth = solve([&](double f) { return GainDb(loop.Response(f)) > -3; }, 6, 15);
  const double crossover = solve(
      [&](double f) {
        // Past -180° the principal phase jumps to positive values, which makes the test false and
        // marks the crossing. The small margin does the same for a value of -180° itself.
        return PhaseDeg(loop.Response(f)) < 0 && PhaseDeg(loop.Response(f)) > -180 + 1e-9;
      },
      1, 15);
  ASSERT_TRUE(a.summary.hasBandwidth);
  EXPECT_NEAR(a.summary.bandwidthHz, bandwidth, 0.02 * bandwidth);
  EXPECT_NEAR(PhaseError(a.summary.phaseAtBandwidthDeg, loop.Response(bandwidth)), 0, 3.0);
  // True while the gain still rises over a tiny step up in frequency, so the bisection closes in
  // on the top of the resonance.
  const double peakHz =
      solve([&](double f) { return GainDb(loop.Response(f * 1.0001)) > GainDb(loop.Response(f)); },
            1, 10);
  ASSERT_TRUE(a.summary.hasPeak);
  // The grid's points lie 2^(1/8) apart: the largest measured is near the top.
  EXPECT_NEAR(a.summary.peakDb, GainDb(loop.Response(peakHz)), 0.3);
  // On a grid of ratio 2^(1/8) the nearest point is at most about 4.4 % away from the true peak,
  // which 5 % just covers.
  EXPECT_NEAR(a.summary.peakHz, peakHz, 0.05 * peakHz);
  ASSERT_TRUE(a.summary.hasPhaseCrossover);
  EXPECT_NEAR(a.summary.phaseCrossoverHz, crossover, 0.03 * crossover);
}

TEST(ProbeSummaryTest, FiguresTheRangeDoesNotReachAreMarkedNotGuessed) {
  // At 4 Hz, the highest frequency driven, one frame is a lag of only 11.5°, and the gain never
  // falls to -3 dB. A largest gain still exists among the measured points, so the peak is
  // reported.
  KnownLoop slowDelay(0, 0, 1);  // 0 dB everywhere, 1 frame: −180° only at 62.5 Hz
  const ProbeRecord record =
      RecordOf(testing::Drive(slowDelay, testing::SineDwellReference({1, 2, 4}, 5, 20)));
  ProbeAnalysis a;
  std::string error;
  ASSERT_TRUE(AnalyzeProbe(record, {}, &a, &error)) << error;
  EXPECT_FALSE(a.summary.hasBandwidth);
  EXPECT_FALSE(a.summary.hasPhaseCrossover);
  EXPECT_TRUE(a.summary.hasPeak);
}

}  // namespace
}  // namespace tools
