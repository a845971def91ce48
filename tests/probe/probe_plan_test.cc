// The probe's test shapes and the checks on the operator's answers.

#include "probe/probe_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "probe/probe_angles.h"
#include "probe/probe_joints.h"

namespace probe {
namespace {

// Checks the arithmetic that turns a test plan into reference angles over time, then the checks
// that accept or refuse an operator's answer. The shape tests build a TestPlan and compare its
// dwells, length, offsets and frame values with figures worked out by hand. The answer tests pass
// a value and a text buffer, and look at the verdict and, for many refusals, at the wording. The
// functions under test get all they need as arguments, so no test depends on another.
TestPlan SineAt(std::initializer_list<double> hz) {
  TestPlan plan;
  plan.kind = TestKind::kSine;
  for (double f : hz) plan.frequencies[plan.frequencyCount++] = f;
  return plan;
}

// One frequency with the whole numbers of periods expected for settling and for measuring.
struct DwellCase {
  double hz;
  int32_t settle;
  int32_t measured;
};

class SineDwells : public testing::TestWithParam<DwellCase> {};

// Whole periods only, at least half a second and one period of settling, at
// least two seconds and four periods to measure.
TEST_P(SineDwells, AreWholePeriodsLongEnoughToSettleAndToFit) {
  const DwellCase& c = GetParam();
  const SineDwell dwell = DwellOf(SineAt({c.hz}), 0);
  EXPECT_EQ(dwell.settlePeriods, c.settle);
  EXPECT_EQ(dwell.measuredPeriods, c.measured);
  // Periods divided by the frequency give seconds; the 1e-9 absorbs rounding where a dwell meets
  // its minimum exactly, as 6 periods at 3 Hz do with 2 s.
  EXPECT_GE(dwell.settlePeriods / c.hz, kSettleSeconds - 1e-9);
  EXPECT_GE(dwell.measuredPeriods / c.hz, kMeasureSeconds - 1e-9);
}

// The time minimum rules at high frequencies and the period minimum at low ones. At 3 Hz half a
// second is 1.5 periods, rounded up to 2, and two seconds are 6. At 0.5 Hz one period already
// lasts 2 s, and the four measured ones last 8 s.
INSTANTIATE_TEST_SUITE_P(Frequencies, SineDwells,
                         testing::Values(DwellCase{0.5, 1, 4}, DwellCase{1, 1, 4},
                                         DwellCase{2, 1, 4}, DwellCase{3, 2, 6},
                                         DwellCase{8, 4, 16}, DwellCase{15, 8, 30}));

TEST(SineTest, DwellsFollowOneAnotherAndTheReferenceStartsAndEndsEachOnTheHeldAngle) {
  TestPlan plan = SineAt({0.5, 1, 2, 4, 8});
  plan.amplitudeDeg = 5;
  // The dwells last 10, 5, 2.5, 2.5 and 2.5 s: five periods each at 0.5, 1 and 2 Hz, ten at 4 Hz
  // and twenty at 8 Hz. At 8 ms a frame, 22.5 s are 2812.5 frames, and the started frame counts,
  // so 2813.
  EXPECT_DOUBLE_EQ(LengthSeconds(plan), 22.5);
  EXPECT_EQ(FrameCount(plan), 2813);
  for (int i = 1; i < plan.frequencyCount; ++i) {
    const SineDwell before = DwellOf(plan, i - 1);
    const SineDwell dwell = DwellOf(plan, i);
    EXPECT_DOUBLE_EQ(dwell.startS, before.startS + before.LengthS());
    // One nanosecond each side of the joint between two dwells. Even at 8 Hz and 5 deg the sine
    // moves about 2.5e-7 deg in that time, so the tolerance of 1e-6 still exposes a jump.
    EXPECT_NEAR(OffsetAt(plan, dwell.startS - 1e-9), 0.0, 1e-6) << "dwell " << i;
    EXPECT_NEAR(OffsetAt(plan, dwell.startS + 1e-9), 0.0, 1e-6) << "dwell " << i;
    // A quarter period in, the sine is at its crest.
    EXPECT_NEAR(OffsetAt(plan, dwell.startS + 0.25 / dwell.hz), 5.0, 1e-9) << "dwell " << i;
  }
  EXPECT_EQ(OffsetAt(plan, LengthSeconds(plan) + 0.1), 0.0);
}

TEST(ChirpTest, SweepsLogarithmicallyFromTheFirstFrequencyToTheLast) {
  TestPlan plan;
  plan.kind = TestKind::kChirp;
  plan.amplitudeDeg = 2;
  plan.fromHz = 1;
  plan.toHz = 8;
  plan.durationS = 12;
  EXPECT_EQ(FrameCount(plan), 1500);
  // Cycles of a logarithmic sweep up to t: f0·D/ln(f1/f0)·((f1/f0)^(t/D) − 1), so
  // 10.55 in the first 6 s and 29.83 in the last 6 (a linear sweep: 16.5 and 24).
  auto crossingsBetween = [&plan](double from, double to) {
    // Counts sign changes in steps of 0.1 ms. Near 8 Hz the sine crosses zero about every 62 ms,
    // so no crossing falls between two samples unseen. The first sample lies just after the start,
    // because the offset is zero at the start itself.
    int crossings = 0;
    double previous = OffsetAt(plan, from + 1e-6);
    for (double s = from + 1e-4; s < to; s += 1e-4) {
      const double now = OffsetAt(plan, s);
      if ((previous < 0) != (now < 0)) ++crossings;
      previous = now;
    }
    return crossings;
  };
  // A cycle crosses zero twice, hence the halving. The tolerance of 0.6 allows for a cycle cut off
  // at the edge of the window, yet stays far from the 16.5 of a linear sweep.
  EXPECT_NEAR(crossingsBetween(0, 6) / 2.0, 10.55, 0.6);
  EXPECT_NEAR(crossingsBetween(6, 12) / 2.0, 29.83, 0.6);
  EXPECT_EQ(OffsetAt(plan, 12.0), 0.0);
}

TEST(FrameValueTest, IsTheReferenceAtTheMiddleOfTheFrame) {
  TestPlan plan = SineAt({4});
  plan.amplitudeDeg = 5;
  for (int32_t k : {0, 1, 7, 100}) {
    const double middle = (k + 0.5) * kFrameSeconds;
    EXPECT_EQ(FrameValue(plan, 30.0, k), FrameValueOf(30.0 + OffsetAt(plan, middle))) << k;
  }
  // A reading belongs to the end of its frame, 8 ms for frame 0, while the reference played in
  // that frame is taken at its middle, 4 ms.
  EXPECT_DOUBLE_EQ(SampleTime(0), 0.008);
}

// ---- the answers

struct FrequencyAnswer {
  const char* answer;
  bool taken;
  const char* why;  // a part of the refusal's line
};

class FrequencyAnswers : public testing::TestWithParam<FrequencyAnswer> {};

TEST_P(FrequencyAnswers, AreTakenOrRefusedWithTheirReason) {
  const FrequencyAnswer& c = GetParam();
  // The plan already holds one frequency, so that a refused list that had overwritten part of it
  // would show in the count.
  TestPlan plan = SineAt({1});
  char why[160] = "";
  EXPECT_EQ(ParseFrequencies(c.answer, &plan, why, sizeof why), c.taken);
  EXPECT_NE(std::string(why).find(c.why), std::string::npos) << why;
  if (!c.taken) {
    EXPECT_EQ(plan.frequencyCount, 1) << "a refused list changes nothing";
  }
}

// The limit of 15 Hz itself is taken, and so are blanks around a number. The long list has 17
// entries, one too many. At 0.02 Hz a period lasts 50 s, and one settling plus four measured
// periods make the 250 s of the refusal.
INSTANTIATE_TEST_SUITE_P(
    Answers, FrequencyAnswers,
    testing::Values(FrequencyAnswer{"0.5,1,2,4,8", true, ""}, FrequencyAnswer{" 1 , 15 ", true, ""},
                    FrequencyAnswer{"20", false, "20 Hz is above 15 Hz"},
                    FrequencyAnswer{"1,15.5", false, "15.5 Hz is above 15 Hz"},
                    FrequencyAnswer{"0", false, "\"0\" is not a frequency"},
                    FrequencyAnswer{"-2", false, "\"-2\" is not a frequency"},
                    FrequencyAnswer{"1,,2", false, "\"\" is not a frequency"},
                    FrequencyAnswer{"one", false, "\"one\" is not a frequency"},
                    FrequencyAnswer{"nan", false, "\"nan\" is not a frequency"},
                    FrequencyAnswer{"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,1,2", false,
                                    "at most 16 frequencies"},
                    FrequencyAnswer{"0.02", false, "would take 250.0 s"}));

// An amplitude tried on the joint with this index while it is held at `center` degrees.
struct AmplitudeAnswer {
  double amplitude;
  int joint;
  double center;
  bool taken;
};

class AmplitudeAnswers : public testing::TestWithParam<AmplitudeAnswer> {};

// The swing goes to both sides of the held angle, so the nearer stop decides: from 0 deg with a
// stop at -15, an amplitude of 15 just reaches it and is taken, and 15.5 is refused. The 0.4 and
// the -5 would stay between the stops, so they show that a lower limit applies to the amplitude
// too.
TEST_P(AmplitudeAnswers, MustKeepTheJointWithinItsStops) {
  const AmplitudeAnswer& c = GetParam();
  TestPlan plan;
  char why[200] = "";
  EXPECT_EQ(CheckAmplitude(plan, c.amplitude, c.joint, c.center, why, sizeof why), c.taken) << why;
}

// RFLEG_J2 (index 4) stands at 0 deg between its stops at -15 and 100 deg.
INSTANTIATE_TEST_SUITE_P(
    Answers, AmplitudeAnswers,
    testing::Values(AmplitudeAnswer{5, 4, 0, true}, AmplitudeAnswer{15, 4, 0, true},
                    AmplitudeAnswer{15.5, 4, 0, false}, AmplitudeAnswer{8, 11, 122, true},
                    AmplitudeAnswer{8.5, 11, 122, false}, AmplitudeAnswer{0.4, 4, 0, false},
                    AmplitudeAnswer{-5, 4, 0, false}));

TEST(AmplitudeTest, TheRefusalNamesTheJointItsHeldAngleAndItsStops) {
  TestPlan plan;
  char why[200] = "";
  ASSERT_FALSE(CheckAmplitude(plan, 20, 4, 0, why, sizeof why));
  EXPECT_STREQ(why,
               "amplitude 20 deg takes RFLEG_J2 beyond its range: it holds 0.0 deg, its stops are "
               "-15.0 and 100.0 deg");
}

// Pins which ends of the ranges belong to them. A duration may be 120 s but not 0; `to` may be 15
// Hz but not equal to `from`; `from` may be 0.1 Hz but not 15, since no permitted `to` would lie
// above it.
TEST(ChirpAnswersTest, RefuseAZeroDurationABackwardSweepAndFrequenciesAboveTheLimit) {
  char why[160] = "";
  EXPECT_FALSE(CheckDuration(0, why, sizeof why));
  EXPECT_STREQ(why, "the duration must be above 0 s");
  EXPECT_FALSE(CheckDuration(-1, why, sizeof why));
  EXPECT_FALSE(CheckDuration(121, why, sizeof why));
  EXPECT_TRUE(CheckDuration(120, why, sizeof why));
  EXPECT_FALSE(CheckToHz(2, 2, why, sizeof why));
  EXPECT_STREQ(why, "to must be above from (2 Hz)");
  EXPECT_FALSE(CheckToHz(2, 16, why, sizeof why));
  EXPECT_TRUE(CheckToHz(2, 15, why, sizeof why));
  EXPECT_FALSE(CheckFromHz(0, why, sizeof why));
  EXPECT_FALSE(CheckFromHz(0.09, why, sizeof why));
  EXPECT_STREQ(why, "from must be at least 0.1 Hz and below 15 Hz");
  EXPECT_TRUE(CheckFromHz(0.1, why, sizeof why));
  EXPECT_FALSE(CheckFromHz(15, why, sizeof why));
}

TEST(NumberTest, TakesOnlyAWholeFiniteNumber) {
  double value = 0;
  EXPECT_TRUE(ParseNumber(" 2.5 ", &value));
  EXPECT_EQ(value, 2.5);
  // C's own number parsing accepts inf and nan and stops quietly before trailing text, so these
  // have to be refused explicitly.
  for (const char* bad : {"", "2.5 deg", "inf", "nan", "x"}) {
    EXPECT_FALSE(ParseNumber(bad, &value)) << bad;
  }
}

TEST(JointNamesTest, NameEveryJointOnceAndNothingElse) {
  // The round trip also proves the names distinct: two equal names would give the same index, and
  // one of them would fail here.
  for (int j = 0; j < kJointCount; ++j) EXPECT_EQ(JointIndexOf(kJointNames[j]), j);
  EXPECT_EQ(JointIndexOf("rfleg_j1"), -1);
  EXPECT_EQ(JointIndexOf(""), -1);
}

}  // namespace
}  // namespace probe
