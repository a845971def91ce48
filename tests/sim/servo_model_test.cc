// The clean joint servo model on its own (every effect off, so the loop and the
// plant show alone): step responses of the default gains and of gains changed
// the way an operator changes them, limits, and limp joints. The effects have
// tests of their own (servo_effects_test.cc).

#include "sim/servo_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "sim/fixed_trigonometry.h"
#include "sim/joint_table.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// The servo tests share this range of 130 degrees either way, so targets of 200 and -200 degrees
// lie beyond both ends.
constexpr JointRange kWideRange{-130.0 * kDegree, 130.0 * kDegree};

// The values run P, I, D and then their shifts. JointGains::Effective divides a gain by two to the
// power of its shift, so the P of 16 with shift 14 acts as 16/16384. The variants below change one
// gain of this set at a time, so a difference in response comes from that gain alone.
constexpr JointGains kFirstLegJoint{16, 4, 1, 14, 2, 15};
constexpr JointGains kSecondLegJoint{10, 4, 1, 14, 2, 15};
constexpr JointGains kFourTimesP{64, 4, 1, 14, 2, 15};
constexpr JointGains kNoD{16, 4, 0, 14, 2, 15};
constexpr JointGains kNoI{16, 0, 1, 14, 2, 15};
// The largest 16-bit gains with shifts of 0, so nothing divides them: each acts as the full 65535.
constexpr JointGains kEverythingMax{65535, 65535, 65535, 0, 0, 0};

constexpr size_t kLegFirst = 3;
constexpr size_t kLegSecond = 4;

// The servo of joint `joint`, with its own calibration.
ServoParameters CleanServo(size_t joint = kLegFirst) {
  // The effects are replaced as a whole after the calibration is applied, so they are off whatever
  // the calibration holds.
  ServoParameters parameters;
  ApplyCalibration(JointTable()[joint].calibration, parameters);
  parameters.effects = ServoEffects::None();
  return parameters;
}

// Rounds to the nearest step instead of cutting off toward zero: 10 degrees, 0.17453293 rad,
// becomes 174533. The result must fit 32 bits, which holds up to about 2147 rad.
int32_t MicroRad(double radians) {
  return static_cast<int32_t>(std::lround(radians * 1e6));
}

// A joint held still at `startDeg` long enough for its integrator to settle
// against gravity.
ServoModel HeldJoint(const JointGains& gains, double startDeg, JointRange range = kWideRange,
                     size_t calibratedAs = kLegFirst) {
  // The joint is returned with its settled state, so a caller can go straight on with a step or a
  // switch-off without the first sag after power-up mixing into what it measures.
  ServoModel joint(CleanServo(calibratedAs), range, startDeg * kDegree);
  joint.SetGains(gains);
  joint.SwitchGain(true);
  joint.SetReference(MicroRad(startDeg * kDegree));
  for (int tick = 0; tick < 2000; ++tick) joint.Tick(true);
  return joint;
}

// Times are counted in ticks, each taken as one millisecond. A riseMs still at -1 means that the
// joint never covered 90 % of the step.
struct StepResponse {
  double overshootPercent = 0.0;
  double riseMs = -1.0;     // to 90 % of the step
  double settlingMs = 0.0;  // last time outside ±2 % of the step
  double finalErrorDeg = 0.0;
  double wobbleDeg = 0.0;     // peak to peak over the last 300 ms
  double lateErrorDeg = 0.0;  // mean |error| over the last 300 ms
  bool pwmPinned = true;      // |PWM| was 32767 at every tick
};

StepResponse Step(const JointGains& gains, double startDeg, double stepDeg, int ticks = 1000,
                  size_t calibratedAs = kLegFirst) {
  ServoModel joint = HeldJoint(gains, startDeg, kWideRange, calibratedAs);
  // Progress is counted from where the joint really came to rest, not from the commanded start, so
  // it begins at 0 even if the joint was held a little off.
  const double start = joint.MeasuredAngle();
  const double target = (startDeg + stepDeg) * kDegree;
  joint.SetReference(MicroRad(target));
  StepResponse response;
  double peak = 0.0;
  double low = 1e9;
  double high = -1e9;
  for (int tick = 1; tick <= ticks; ++tick) {
    joint.Tick(true);
    // Dividing by the signed step makes upward and downward moves alike: from 0 toward -10
    // degrees, a reading of -9 gives 0.9, and -10.5 gives 1.05, an overshoot of 5 %.
    const double progress = (joint.MeasuredAngle() - start) / (target - start);
    peak = std::max(peak, progress);
    if (response.riseMs < 0.0 && progress >= 0.9) response.riseMs = tick;
    // Overwritten at each tick outside the band, so the last such tick remains. A joint that
    // leaves the band again late in the run therefore counts as settling late.
    if (std::fabs(progress - 1.0) > 0.02) response.settlingMs = tick;
    // Covers the last 300 ticks, 701 to 1000 in a run of 1000. Each adds a 300th of its error, so
    // the sum is already the mean; a run shorter than 300 ticks would give too small a value.
    if (tick > ticks - 300) {
      response.lateErrorDeg += std::fabs(joint.MeasuredAngle() - target) / kDegree / 300.0;
      low = std::min(low, joint.Angle());
      high = std::max(high, joint.Angle());
    }
    if (std::abs(joint.Sample().pwm) != 32767) response.pwmPinned = false;
  }
  // A joint that never reaches its target gives a negative overshoot: a peak of 0.98 becomes -2 %.
  response.overshootPercent = (peak - 1.0) * 100.0;
  response.finalErrorDeg = std::fabs(joint.MeasuredAngle() - target) / kDegree;
  response.wobbleDeg = (high - low) / kDegree;
  return response;
}

struct DefaultStepCase {
  const char* name;
  size_t joint;  // whose calibration
  JointGains gains;
  double startDeg;
  double stepDeg;
  double maxOvershootPercent;
  double maxSettlingMs;
};

// GoogleTest finds this function through the namespace of the type and uses it to print a case in
// messages; without it the bytes of the struct would be shown.
void PrintTo(const DefaultStepCase& c, std::ostream* os) {
  *os << c.name;
}

class DefaultGainStep : public ::testing::TestWithParam<DefaultStepCase> {};

// The steps of the cases are 10 degrees long, so the final error of 0.2 degrees is the same 2 %
// band that settlingMs is measured against.
TEST_P(DefaultGainStep, IsFastWellDampedAndAccurate) {
  const DefaultStepCase& c = GetParam();
  const StepResponse response = Step(c.gains, c.startDeg, c.stepDeg, 1000, c.joint);
  EXPECT_LE(response.overshootPercent, c.maxOvershootPercent);
  EXPECT_LE(response.settlingMs, c.maxSettlingMs);
  EXPECT_LE(response.finalErrorDeg, 0.2);
}

// Each joint is moved up and down, with and against gravity, and from several poses, because the
// pull of gravity changes with the angle. The last two numbers are the limits for overshoot in
// percent and settling in milliseconds, wider for the second joint, whose P is 10 instead of 16.
INSTANTIATE_TEST_SUITE_P(
    LegJoints, DefaultGainStep,
    ::testing::Values(
        DefaultStepCase{"FirstUpFromLevel", kLegFirst, kFirstLegJoint, 0, 10, 5, 200},
        DefaultStepCase{"FirstDownFromLevel", kLegFirst, kFirstLegJoint, 0, -10, 5, 200},
        DefaultStepCase{"FirstUpFromRaised", kLegFirst, kFirstLegJoint, 60, 10, 5, 200},
        DefaultStepCase{"FirstDownFromLowered", kLegFirst, kFirstLegJoint, -60, -10, 5, 200},
        DefaultStepCase{"FirstUpFromHanging", kLegFirst, kFirstLegJoint, -90, 10, 5, 200},
        DefaultStepCase{"SecondUpFromLevel", kLegSecond, kSecondLegJoint, 0, 10, 10, 300},
        DefaultStepCase{"SecondDownFromLevel", kLegSecond, kSecondLegJoint, 0, -10, 10, 300},
        DefaultStepCase{"SecondUpFromRaised", kLegSecond, kSecondLegJoint, 60, 10, 10, 300},
        DefaultStepCase{"SecondDownFromLowered", kLegSecond, kSecondLegJoint, -60, -10, 10, 300}),
    case_names::OwnName<DefaultStepCase>);

TEST(ServoModel, HeadDefaultGainsSettleWithoutHunting) {
  for (int joint = 0; joint < 3; ++joint) {
    SCOPED_TRACE(joint);
    const JointGains gains = JointTable()[static_cast<size_t>(joint)].defaultGains;
    // The longer run puts the window for the wobble at ticks 2701 to 3000, so a slow hunting that
    // outlasts the step itself still shows.
    const StepResponse response = Step(gains, 0, 10, 3000, static_cast<size_t>(joint));
    EXPECT_LE(response.overshootPercent, 25.0);
    EXPECT_LE(response.finalErrorDeg, 0.2);
    EXPECT_LE(response.wobbleDeg, 0.05);
    // A loop that only throws full drive from one side to the other could hold a small error too;
    // at least one tick below full drive rules that out.
    EXPECT_FALSE(response.pwmPinned);
  }
}

TEST(ServoModel, FourTimesPRisesFasterWithMoreOvershoot) {
  for (double startDeg : {0.0, 45.0}) {
    const StepResponse base = Step(kFirstLegJoint, startDeg, 10);
    const StepResponse stiff = Step(kFourTimesP, startDeg, 10);
    EXPECT_LT(stiff.riseMs, base.riseMs);
    // The margin is 5 percentage points, half a degree on this step of 10 degrees, so a tiny
    // difference does not pass as an effect of P.
    EXPECT_GT(stiff.overshootPercent, base.overshootPercent + 5.0);
  }
}

TEST(ServoModel, WithoutDTheStepOvershootsMore) {
  for (double startDeg : {0.0, 45.0}) {
    EXPECT_GT(Step(kNoD, startDeg, 10).overshootPercent,
              Step(kFirstLegJoint, startDeg, 10).overshootPercent + 5.0);
  }
}

// Without I, the drive that holds the link against gravity has to come from a standing error,
// because P yields nothing at zero error.
TEST(ServoModel, WithoutIGravityLeavesALargerError) {
  // Level and raised: poses where gravity pulls hard on the link. With I the
  // joint may still slip a count now and then against its friction, so the
  // error is taken as a mean, not at one instant.
  for (double startDeg : {0.0, 30.0}) {
    EXPECT_GT(Step(kNoI, startDeg, 10).lateErrorDeg,
              2.0 * Step(kFirstLegJoint, startDeg, 10).lateErrorDeg);
  }
}

TEST(ServoModel, LargestGainsStayBoundedWithPwmPinned) {
  for (double startDeg : {-120.0, 0.0, 120.0}) {
    SCOPED_TRACE(startDeg);
    ServoModel joint(CleanServo(), kWideRange, startDeg * kDegree);
    joint.SetGains(kEverythingMax);
    joint.SwitchGain(true);
    // One joint runs through all four targets without a reset, so each begins with the velocity
    // and loop state the last one left. From -120 degrees they are -110, 120, 200 and -200: a
    // short step, a swing across the range, and a command beyond each end.
    for (double targetDeg : {startDeg + 10.0, -startDeg, 200.0, -200.0}) {
      joint.SetReference(MicroRad(targetDeg * kDegree));
      for (int tick = 0; tick < 1000; ++tick) {
        joint.Tick(true);
        ASSERT_TRUE(std::isfinite(joint.Angle()) && std::isfinite(joint.Velocity()));
        ASSERT_GE(joint.Angle(), kWideRange.minAngle);
        ASSERT_LE(joint.Angle(), kWideRange.maxAngle);
        // The sign may change but the size may not, from the first tick after a new target on.
        ASSERT_EQ(std::abs(joint.Sample().pwm), 32767);
      }
    }
  }
}

enum class Limp { kGainsOff, kPowerOff };

class LimpJoint : public ::testing::TestWithParam<Limp> {};

TEST_P(LimpJoint, HasNoDriveAndSagsUnderGravity) {
  ServoModel joint = HeldJoint(kFirstLegJoint, 0);
  const double held = joint.Angle();
  // Each case takes away one thing only: power stays on when the gains are switched off, and the
  // gains stay on when power is cut. Either alone must stop the drive.
  const bool powered = GetParam() == Limp::kGainsOff;
  if (GetParam() == Limp::kGainsOff) joint.SwitchGain(false);
  for (int frame = 0; frame < 60; ++frame) {
    joint.RunFrame(powered);
    // Checked from the first frame on, so a drive that fades out slowly would fail.
    ASSERT_EQ(joint.Sample().pwm, 0);
  }
  EXPECT_LT(joint.Angle(), held - 10.0 * kDegree);
}

INSTANTIATE_TEST_SUITE_P(GainsOffOrPowerOff, LimpJoint,
                         ::testing::Values(Limp::kGainsOff, Limp::kPowerOff),
                         [](const ::testing::TestParamInfo<Limp>& testCase) {
                           // The parameter is a bare enum without a `name` field, so OwnName
                           // cannot serve here.
                           return std::string(testCase.param == Limp::kGainsOff ? "GainsOff"
                                                                                : "PowerOff");
                         });

TEST(ServoModel, CommandBeyondTheRangeStopsAtTheRange) {
  for (double targetDeg : {200.0, -200.0}) {
    ServoModel joint = HeldJoint(kFirstLegJoint, 0);
    joint.SetReference(MicroRad(targetDeg * kDegree));
    const double limit = targetDeg > 0 ? kWideRange.maxAngle : kWideRange.minAngle;
    // Read before any tick has run, so the reference is limited when it is set. For 200 degrees it
    // must be 2268928, which is 130 degrees in microradians.
    EXPECT_EQ(joint.Sample().referenceMicroRad, MicroRad(limit));
    for (int tick = 0; tick < 1500; ++tick) {
      joint.Tick(true);
      ASSERT_GE(joint.Angle(), kWideRange.minAngle);
      ASSERT_LE(joint.Angle(), kWideRange.maxAngle);
    }
    EXPECT_NEAR(joint.Angle(), limit, 0.2 * kDegree);
  }
}

// A limp link that gravity pulls into a stop rests on it: at the stop it never
// keeps a velocity into it (one stored up there would throw it back later).
// Below the horizontal gravity pulls toward the lower stop, beyond 90 degrees
// toward the upper one.
TEST(ServoModel, ALinkPulledIntoEitherStopKeepsNoVelocityIntoIt) {
  struct Case {
    JointRange range;
    double startDeg;
    bool upper;
  };
  for (const Case& c : {Case{{-60.0 * kDegree, 60.0 * kDegree}, 50.0, false},
                        Case{{100.0 * kDegree, 170.0 * kDegree}, 110.0, true}}) {
    SCOPED_TRACE(c.upper ? "upper stop" : "lower stop");
    // The gains are never switched on and each tick runs without power, so gravity alone moves the
    // link.
    ServoModel joint(ServoParameters{}, c.range, c.startDeg * kDegree);
    int ticksAtTheStop = 0;
    for (int tick = 0; tick < 30000; ++tick) {
      joint.Tick(false);
      if (joint.Angle() >= c.range.maxAngle) {
        ++ticksAtTheStop;
        ASSERT_LE(joint.Velocity(), 0.0) << tick;
      }
      if (joint.Angle() <= c.range.minAngle) {
        ++ticksAtTheStop;
        ASSERT_GE(joint.Velocity(), 0.0) << tick;
      }
    }
    // The checks on velocity run only at a stop; without this count a link that never got there
    // would pass untested.
    EXPECT_GT(ticksAtTheStop, 0) << "the link never reached its stop";
    // Compared exactly: the link must rest on the limit itself, not close to it.
    EXPECT_EQ(joint.Angle(), c.upper ? c.range.maxAngle : c.range.minAngle);
  }
}

TEST(ServoModel, EffectiveGainIsExactAndShiftsStopAt31) {
  // Exact comparison is sound here because a double divides by a power of two without rounding at
  // these sizes.
  EXPECT_EQ(JointGains::Effective(16, 14), 16.0 / 16384.0);
  EXPECT_EQ(JointGains::Effective(1, 15), 1.0 / 32768.0);
  EXPECT_EQ(JointGains::Effective(65535, 0), 65535.0);
  // A shift of 40 counts as 31, so both sides are 3/2147483648.
  EXPECT_EQ(JointGains::Effective(3, 40), JointGains::Effective(3, 31));
  EXPECT_GT(JointGains::Effective(1, 31), 0.0);
}

TEST(ServoModel, SameInputsGiveBitIdenticalSamples) {
  auto run = [] {
    std::vector<ServoSample> samples;
    // Each run builds its own model and settles it anew, so the 2000 ticks of holding must repeat
    // exactly as well as the move that follows.
    ServoModel joint = HeldJoint(kSecondLegJoint, 20);
    joint.SetReference(MicroRad(-35.0 * kDegree));
    for (int frame = 0; frame < 200; ++frame) {
      joint.RunFrame(true);
      samples.push_back(joint.Sample());
    }
    return samples;
  };
  const std::vector<ServoSample> first = run();
  const std::vector<ServoSample> second = run();
  // The sizes must match before the loop, which indexes both vectors by the length of the first.
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(first[i].measuredMicroRad, second[i].measuredMicroRad);
    ASSERT_EQ(first[i].pwm, second[i].pwm);
  }
}

// The load of a joint standing still is kept from period to period; a new one
// must act all the same.
TEST(ServoModel, ANewGravityLoadActsOnAJointStandingStill) {
  ServoModel joint(CleanServo(), kWideRange, 0.0);
  // Takes away the load that came with the calibration, so the joint has no reason to leave 0
  // while it stands.
  joint.SetGravityLoad(0.0, 0.0);
  for (int tick = 0; tick < 50; ++tick) joint.Tick(true);
  ASSERT_EQ(joint.Angle(), 0.0);  // nothing moves it: gains off, no load
  joint.SetGravityLoad(0.06, 0.0);
  for (int tick = 0; tick < 50; ++tick) joint.Tick(true);
  EXPECT_LT(joint.Angle(), -0.001);  // it sags under the load
  // The torque must belong to the present angle, not to the one before the last move. The equality
  // is exact, so the expected value has to use the same FixedCosine; another cosine could differ
  // in the last bits.
  EXPECT_EQ(joint.GravityTorque(), 0.06 * FixedCosine(joint.Angle()));
}

TEST(JointTable, LocatorsOpenDistinctPrimitivesAndUnknownOnesNone) {
  for (int32_t joint = 0; joint < kJointCount; ++joint) {
    const auto& definition = JointTable()[static_cast<size_t>(joint)];
    // Going there and back also proves the locators distinct: if two joints shared one, the lookup
    // could return only one index, and the other joint would fail.
    EXPECT_EQ(JointOfLocator(definition.locator), joint);
    EXPECT_EQ(JointOfPrimitive(PrimitiveOf(joint)), joint);
  }
  EXPECT_FALSE(JointOfLocator("PRM:/r1/c1-Joint2:1"));
  EXPECT_FALSE(JointOfLocator(""));
  EXPECT_FALSE(JointOfPrimitive(0));
  EXPECT_FALSE(JointOfPrimitive(-1));
  // The first primitive past the last joint, where a bound that is off by one would show.
  EXPECT_FALSE(JointOfPrimitive(PrimitiveOf(kJointCount)));
}

TEST(JointTable, TheToolsPosturesLieInsideTheRanges) {
  // Degrees, one value per joint in the order of the table. The array takes its size from
  // kJointCount, so a value left out at the end would silently count as 0, while one too many does
  // not compile.
  const double first[kJointCount] = {0,    0,  40, 120,  90, 30, 120, 90, 30,
                                     -120, 70, 30, -120, 70, 30, 0,   0};
  const double second[kJointCount] = {0,    0, 0,   59,   0, 30,  59, 0, 30,
                                      -119, 4, 122, -119, 4, 122, 0,  0};
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    const JointRange& range = JointTable()[joint].range;
    for (double degrees : {first[joint], second[joint]}) {
      EXPECT_GE(degrees * kDegree, range.minAngle) << joint;
      EXPECT_LE(degrees * kDegree, range.maxAngle) << joint;
    }
  }
}

}  // namespace
}  // namespace robot
