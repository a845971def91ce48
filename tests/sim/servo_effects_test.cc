// The departures of the servo model from an ideal joint, each on its own:
// with every one off the model gives the responses recorded from the clean
// model before the effects existed; each effect shows what it stands for; and
// with the default constants the first leg joint's default gains still give a
// clean step while four times its P hunts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/step_metrics.h"
#include "sim/servo_model.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr JointRange kWideRange{-130.0 * kDegree, 130.0 * kDegree};
constexpr JointRange kWholeTurn{-180.0 * kDegree, 180.0 * kDegree};
constexpr JointGains kFirstLegJoint{16, 4, 1, 14, 2, 15};
constexpr JointGains kFourTimesP{64, 4, 1, 14, 2, 15};
constexpr JointGains kPOnlyPinned{65535, 0, 0, 0, 0, 0};
constexpr int32_t kTicksPerSecond = 1000;

int32_t MicroRad(double radians) {
  return static_cast<int32_t>(std::lround(radians * 1e6));
}

// The defaults with only the named effects on.
ServoParameters OnlyEffects(ServoEffects effects) {
  ServoParameters parameters;
  parameters.effects = effects;
  return parameters;
}

ServoEffects Only(bool ServoEffects::*effect) {
  ServoEffects effects = ServoEffects::None();
  effects.*effect = true;
  return effects;
}

ServoModel HeldJoint(const ServoParameters& parameters, const JointGains& gains, double startDeg,
                     int32_t ticks = 2000) {
  ServoModel joint(parameters, kWideRange, startDeg * kDegree);
  joint.SetGains(gains);
  joint.SwitchGain(true);
  joint.SetReference(MicroRad(startDeg * kDegree));
  for (int32_t tick = 0; tick < ticks; ++tick) joint.Tick(true);
  return joint;
}

// ---- every effect off: the clean model, bit for bit ----

// Recorded from the model before it had any effect: the FNV-1a hash of every
// sample's (measured angle, PWM) over 1.5 s after the reference changes, the
// last measured angle and the bits of the last true angle.
struct RecordedResponse {
  const char* name;
  JointGains gains;
  double startDeg;
  double stepDeg;
  bool gainOn;
  uint64_t sampleHash;
  int32_t lastMeasuredMicroRad;
  uint64_t lastAngleBits;
};

void PrintTo(const RecordedResponse& c, std::ostream* os) {
  *os << c.name;
}

uint64_t Mix(uint64_t hash, int64_t value) {
  for (int byte = 0; byte < 8; ++byte) {
    hash ^= static_cast<uint64_t>(value >> (8 * byte)) & 0xffu;
    hash *= 1099511628211ull;
  }
  return hash;
}

class EffectsOff : public ::testing::TestWithParam<RecordedResponse> {};

// The calibration the responses were recorded with; the shipped one has
// changed since, which changes the responses but not what the effects do.
ServoParameters RecordedCalibration() {
  ServoParameters parameters = OnlyEffects(ServoEffects::None());
  parameters.pScale = 32768.0;
  parameters.dScale = 8192.0;
  parameters.derivativeFilterTime = 0.004;
  return parameters;
}

TEST_P(EffectsOff, ReproduceTheCleanModelsResponsesExactly) {
  const RecordedResponse& c = GetParam();
  ServoModel joint = HeldJoint(RecordedCalibration(), c.gains, c.startDeg, 500);
  if (!c.gainOn) joint.SwitchGain(false);
  joint.SetReference(MicroRad((c.startDeg + c.stepDeg) * kDegree));
  uint64_t hash = 1469598103934665603ull;
  for (int tick = 0; tick < 1500; ++tick) {
    joint.Tick(true);
    hash = Mix(hash, joint.Sample().measuredMicroRad);
    hash = Mix(hash, joint.Sample().pwm);
  }
  const double angle = joint.Angle();
  uint64_t angleBits = 0;
  std::memcpy(&angleBits, &angle, sizeof(angleBits));
  EXPECT_EQ(hash, c.sampleHash);
  EXPECT_EQ(joint.Sample().measuredMicroRad, c.lastMeasuredMicroRad);
  EXPECT_EQ(angleBits, c.lastAngleBits);
}

INSTANTIATE_TEST_SUITE_P(RecordedBeforeTheEffects, EffectsOff,
                         ::testing::Values(RecordedResponse{"FirstLegJoint",
                                                            {16, 4, 1, 14, 2, 15},
                                                            0,
                                                            10,
                                                            true,
                                                            0x77e02b9edd9c6882ull,
                                                            174874,
                                                            0x3fc64959b9e6b6a0ull},
                                           RecordedResponse{"FirstRaisedDown",
                                                            {16, 4, 1, 14, 2, 15},
                                                            60,
                                                            -35,
                                                            true,
                                                            0xc233620a8d9459bcull,
                                                            435651,
                                                            0x3fdbd57633d448bfull},
                                           RecordedResponse{"SecondFromHanging",
                                                            {10, 4, 1, 14, 2, 15},
                                                            -90,
                                                            10,
                                                            true,
                                                            0x6a5015afcbbbba14ull,
                                                            -1395923,
                                                            0xbff657ed7f7a9a6dull},
                                           RecordedResponse{"FourTimesP",
                                                            {64, 4, 1, 14, 2, 15},
                                                            0,
                                                            10,
                                                            true,
                                                            0x523dfe76576b9773ull,
                                                            174874,
                                                            0x3fc64b1121b5b334ull},
                                           RecordedResponse{"NoD",
                                                            {16, 4, 0, 14, 2, 15},
                                                            45,
                                                            10,
                                                            true,
                                                            0x2fb7eb7758e4a378ull,
                                                            958738,
                                                            0x3feeb443c8e15703ull},
                                           RecordedResponse{"NoI",
                                                            {16, 0, 1, 14, 2, 15},
                                                            30,
                                                            10,
                                                            true,
                                                            0xb67022e4b1c31f45ull,
                                                            696427,
                                                            0x3fe642f20dea30edull},
                                           RecordedResponse{"EverythingMax",
                                                            {65535, 65535, 65535, 0, 0, 0},
                                                            0,
                                                            200,
                                                            true,
                                                            0x351367e61b038744ull,
                                                            2253418,
                                                            0x4002068b49f6a7beull},
                                           RecordedResponse{"LimpSag",
                                                            {16, 4, 1, 14, 2, 15},
                                                            0,
                                                            0,
                                                            false,
                                                            0x8a94f2dda5cb749eull,
                                                            -737845,
                                                            0xbfe7985194f9f229ull}),
                         case_names::OwnName<RecordedResponse>);

// ---- backlash ----

// A joint without load, its reference ramped slowly up and then back down:
// after the reversal the motor crosses the play while the link, held by its
// bearings, waits; only then does the link follow.
TEST(Backlash, ShowsAsADeadBandInASlowReversal) {
  ServoParameters parameters = OnlyEffects(Only(&ServoEffects::backlash));
  ServoModel joint(parameters, kWideRange, 0.0);
  joint.SetGravityLoad(0.0, 0.0);
  joint.SetGains(kFirstLegJoint);
  joint.SwitchGain(true);
  constexpr double kRampDegPerTick = 0.002;  // 2°/s
  double reference = 0.0;
  auto ramp = [&](double direction, int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
      reference += direction * kRampDegPerTick;
      joint.SetReference(MicroRad(reference * kDegree));
      joint.Tick(true);
    }
  };
  ramp(+1.0, 3000);
  // Down, until the link has left the highest point it reached.
  double linkHigh = joint.Angle();
  double motorHigh = joint.Angle() + joint.Play();
  double deadBand = 0.0;
  for (int tick = 0; tick < 3000 && deadBand == 0.0; ++tick) {
    ramp(-1.0, 1);
    const double motor = joint.Angle() + joint.Play();
    motorHigh = std::max(motorHigh, motor);
    linkHigh = std::max(linkHigh, joint.Angle());
    if (joint.Angle() < linkHigh - 0.005 * kDegree) deadBand = motorHigh - motor;
  }
  EXPECT_NEAR(deadBand, parameters.backlash, 0.15 * parameters.backlash);
  ramp(-1.0, 500);
  EXPECT_LT(joint.Angle(), linkHigh - 0.5 * kDegree) << "the link never followed";

  ServoModel clean(OnlyEffects(ServoEffects::None()), kWideRange, 0.0);
  EXPECT_EQ(clean.Play(), 0.0);
}

// ---- encoder noise ----

// A limp joint without load stays where it is; its readings scatter around
// the true angle by the configured dither.
TEST(EncoderNoise, ShowsItsConfiguredSizeAtRest) {
  for (const double counts : {0.5, 1.0, 2.0, 4.0}) {
    SCOPED_TRACE(counts);
    ServoParameters parameters = OnlyEffects(Only(&ServoEffects::encoderNoise));
    parameters.encoderNoise = counts;
    ServoModel joint(parameters, kWideRange, 0.3);
    joint.SetGravityLoad(0.0, 0.0);
    const double quantum = 2.0 * std::numbers::pi / parameters.encoderCountsPerTurn;
    double low = 0.0;
    double high = 0.0;
    for (int tick = 0; tick < 20000; ++tick) {
      joint.Tick(true);
      ASSERT_EQ(joint.Angle(), 0.3);
      const double error = (joint.MeasuredAngle() - joint.Angle()) / quantum;
      low = std::min(low, error);
      high = std::max(high, error);
    }
    // Within the dither plus the rounding, and reaching out to nearly all of it.
    EXPECT_LE(high, counts + 0.5);
    EXPECT_GE(low, -counts - 0.5);
    EXPECT_GE(high, counts - 0.5);
    EXPECT_LE(low, -counts + 0.5);
  }
}

// Noise in the loop moves the joint a little, never away: over 20 s at rest
// the angle stays near the reference for the default and four times the P.
TEST(EncoderNoise, NeverGrowsTheAngleWithoutBound) {
  struct Case {
    JointGains gains;
    double startDeg;
    double boundDeg;
  };
  for (const Case& c : {Case{kFirstLegJoint, 0, 0.3}, Case{kFirstLegJoint, -90, 0.3},
                        Case{kFourTimesP, 0, 2.0}, Case{kFourTimesP, -90, 2.0}}) {
    SCOPED_TRACE(c.startDeg);
    ServoModel joint = HeldJoint(ServoParameters{}, c.gains, c.startDeg);
    double worst = 0.0;
    for (int tick = 0; tick < 20 * kTicksPerSecond; ++tick) {
      joint.Tick(true);
      worst = std::max(worst, std::fabs(joint.Angle() - c.startDeg * kDegree));
    }
    EXPECT_LE(worst, c.boundDeg * kDegree);
  }
}

TEST(EncoderNoise, TheSameSeedDrawsTheSameReadingsAndAnotherSeedOthers) {
  auto readings = [](uint64_t seed) {
    ServoModel joint(OnlyEffects(Only(&ServoEffects::encoderNoise)), kWideRange, 0.3);
    joint.SeedNoise(seed);
    std::vector<int32_t> samples;
    for (int tick = 0; tick < 1000; ++tick) {
      joint.Tick(true);
      samples.push_back(joint.Sample().measuredMicroRad);
    }
    return samples;
  };
  EXPECT_EQ(readings(7), readings(7));
  EXPECT_NE(readings(7), readings(8));
}

// ---- breakaway ----

// A limp joint at level, a steady load torque on it: below the breakaway it
// stays, above it starts; once moving, less torque keeps it going.
struct BreakawayCase {
  const char* name;
  double loadNm;
  bool breakaway;
  bool moves;
};

void PrintTo(const BreakawayCase& c, std::ostream* os) {
  *os << c.name;
}

bool MovesUnder(double loadNm, const ServoParameters& parameters) {
  ServoModel joint(parameters, kWideRange, 0.0);
  joint.SetGravityLoad(loadNm, 0.0);
  for (int tick = 0; tick < 200; ++tick) joint.Tick(false);
  return joint.Angle() < -0.01 * kDegree;
}

class Breakaway : public ::testing::TestWithParam<BreakawayCase> {};

TEST_P(Breakaway, AJointAtRestNeedsMoreTorqueToStartThanToSlide) {
  const BreakawayCase& c = GetParam();
  const ServoParameters parameters =
      OnlyEffects(c.breakaway ? Only(&ServoEffects::breakaway) : ServoEffects::None());
  EXPECT_EQ(MovesUnder(c.loadNm, parameters), c.moves);
}

// Default frictions: sliding 0.015 N·m, breakaway 0.025 N·m.
INSTANTIATE_TEST_SUITE_P(
    Loads, Breakaway,
    ::testing::Values(BreakawayCase{"BelowSlidingStaysEither", 0.012, true, false},
                      BreakawayCase{"BelowSlidingStaysWithoutBreakaway", 0.012, false, false},
                      BreakawayCase{"BetweenStaysWithBreakaway", 0.020, true, false},
                      BreakawayCase{"BetweenMovesWithoutBreakaway", 0.020, false, true},
                      BreakawayCase{"AboveBreakawayMoves", 0.030, true, true}),
    case_names::OwnName<BreakawayCase>);

// Held by its breakaway friction, a joint at rest does not creep either: the
// sliding friction, the lower, must not decide whether it starts.
TEST(Breakaway, AJointAtRestBelowItsBreakawayTorqueDoesNotCreep) {
  ServoModel joint(OnlyEffects(Only(&ServoEffects::breakaway)), kWideRange, 0.0);
  joint.SetGravityLoad(0.020, 0.0);  // between the sliding and the breakaway friction
  for (int tick = 0; tick < 200; ++tick) {
    joint.Tick(false);
    ASSERT_EQ(joint.Angle(), 0.0) << "crept at tick " << tick;
  }
}

TEST(Breakaway, OnceMovingTheSlidingFrictionIsAllThatHolds) {
  ServoModel joint(OnlyEffects(Only(&ServoEffects::breakaway)), kWideRange, 0.0);
  joint.SetGravityLoad(0.030, 0.0);  // above the breakaway: it starts
  for (int tick = 0; tick < 20; ++tick) joint.Tick(false);
  ASSERT_LT(joint.Velocity(), 0.0);
  joint.SetGravityLoad(0.020, 0.0);  // between the two: it keeps going
  for (int tick = 0; tick < 200; ++tick) {
    joint.Tick(false);
    ASSERT_LT(joint.Velocity(), 0.0) << "stuck at tick " << tick;
  }
}

// ---- current limit ----

// The joint runs at full speed one way, then its duty reverses: the braking
// torque is what the current allows, not stall torque plus back-EMF.
double ReversalTorque(const ServoParameters& parameters) {
  ServoModel joint(parameters, kWholeTurn, -170.0 * kDegree);
  joint.SetGravityLoad(0.0, 0.0);
  joint.SetGains(kPOnlyPinned);
  joint.SwitchGain(true);
  joint.SetReference(MicroRad(170.0 * kDegree));
  for (int tick = 0; tick < 300; ++tick) joint.Tick(true);
  EXPECT_GT(joint.Velocity(), 0.85 * parameters.noLoadSpeed);
  joint.SetReference(MicroRad(-170.0 * kDegree));
  joint.Tick(true);  // the loop sees the new reference
  const double before = joint.Velocity();
  joint.Tick(true);
  EXPECT_EQ(joint.Sample().pwm, -32767);
  // J·dω/dt, less the friction that brakes as well.
  const double braking =
      parameters.inertia * (before - joint.Velocity()) * static_cast<double>(kTicksPerSecond);
  return braking - parameters.viscousFriction * before - parameters.coulombFriction;
}

// Across the gearbox play the motor side moves on its own, against its share
// of the friction (sliding 0.015 - 0.01 = 0.005 N·m, breakaway 0.025 - 0.01 =
// 0.015 N·m): at rest it needs the breakaway torque to start, and once moving
// only the sliding friction holds it back. The encoder reads the link, which
// stays put meanwhile, so a P-only loop drives the motor with a constant duty.
class MotorSideFriction {
 public:
  MotorSideFriction() : joint_(Parameters(), kWideRange, 0.0) {
    joint_.SetGravityLoad(0.0, 0.0);
    joint_.SetGains({1, 0, 0, 0, 0, 0});  // P only: duty = pScale·error
    joint_.SwitchGain(true);
  }
  // The motor torque stays `torqueNm` while the link holds still.
  void Drive(double torqueNm) {
    const ServoParameters& p = joint_.Parameters();
    const double error = torqueNm / p.stallTorque / p.pScale;
    joint_.SetReference(static_cast<int32_t>(std::lround((joint_.MeasuredAngle() + error) * 1e6)));
  }
  double PlayAfter(int ticks) {
    for (int tick = 0; tick < ticks; ++tick) joint_.Tick(true);
    return joint_.Play();
  }

 private:
  static ServoParameters Parameters() {
    ServoEffects effects = ServoEffects::None();
    effects.backlash = true;
    effects.breakaway = true;
    ServoParameters parameters = OnlyEffects(effects);
    parameters.pScale = 100.0;  // the duties wanted from errors below one encoder count
    return parameters;
  }
  ServoModel joint_;
};

TEST(Breakaway, TheMotorSideAtRestAcrossThePlayNeedsTheBreakawayTorque) {
  MotorSideFriction motor;
  motor.Drive(0.010);  // between its sliding and breakaway friction
  EXPECT_EQ(motor.PlayAfter(100), 0.0) << "the motor side started below its breakaway torque";
}

TEST(Breakaway, TheMotorSideOnceMovingAcrossThePlayKeepsGoingAgainstSlidingFriction) {
  MotorSideFriction motor;
  motor.Drive(0.030);  // above the breakaway: it starts
  const double started = motor.PlayAfter(3);
  ASSERT_GT(started, 0.0);
  motor.Drive(0.010);  // between the two: it keeps going
  double before = started;
  for (int tick = 0; tick < 20; ++tick) {
    const double now = motor.PlayAfter(1);
    ASSERT_GT(now, before) << "stuck at tick " << tick;
    before = now;
  }
}

TEST(CurrentLimit, CapsTheTorqueOfAReversalAtFullSpeed) {
  const ServoParameters limited = OnlyEffects(Only(&ServoEffects::currentLimit));
  const double cap = limited.stallTorque * limited.currentLimit / limited.stallCurrent;
  EXPECT_NEAR(ReversalTorque(limited), cap, 0.03 * cap);
  // Without the limit, back-EMF and drive add up to nearly twice the stall torque.
  const ServoParameters unlimited = OnlyEffects(ServoEffects::None());
  EXPECT_GT(ReversalTorque(unlimited), 1.7 * unlimited.stallTorque);
}

// From standstill at duty 1 the current is the stall current, below the
// limit: the joint starts with its whole stall torque either way.
TEST(CurrentLimit, LeavesTheStallTorqueAlone) {
  auto firstVelocity = [](const ServoParameters& parameters) {
    ServoModel joint(parameters, kWideRange, 0.0);
    joint.SetGravityLoad(0.0, 0.0);
    joint.SetGains(kPOnlyPinned);
    joint.SwitchGain(true);
    joint.SetReference(MicroRad(100.0 * kDegree));
    joint.Tick(true);
    EXPECT_EQ(joint.Sample().pwm, 32767);
    return joint.Velocity();
  };
  const double limited = firstVelocity(OnlyEffects(Only(&ServoEffects::currentLimit)));
  EXPECT_GT(limited, 0.0);
  EXPECT_EQ(limited, firstVelocity(OnlyEffects(ServoEffects::None())));
}

// ---- the default robot servo ----

// A 10° step as the operator records it: 256 frames, analysed by `kineta analyze`.
tools::StepMetrics RecordedStep(const JointGains& gains, double startDeg, double stepDeg,
                                uint64_t seed) {
  ServoModel joint(ServoParameters{}, kWideRange, startDeg * kDegree);
  joint.SeedNoise(seed);
  joint.SetGains(gains);
  joint.SwitchGain(true);
  joint.SetReference(MicroRad(startDeg * kDegree));
  for (int32_t tick = 0; tick < 2000; ++tick) joint.Tick(true);
  std::vector<tools::StepFrame> frames;
  auto record = [&] {
    joint.RunFrame(true);
    frames.push_back(
        {joint.MeasuredAngle() / kDegree, joint.Reference() / kDegree, joint.Sample().pwm});
  };
  for (int frame = 0; frame < 4; ++frame) record();
  joint.SetReference(MicroRad((startDeg + stepDeg) * kDegree));
  while (frames.size() < 256) record();
  return tools::AnalyzeStep(frames);
}

struct DefaultStepCase {
  const char* name;
  double startDeg;
  double stepDeg;
  double maxOvershootPercent;
};

void PrintTo(const DefaultStepCase& c, std::ostream* os) {
  *os << c.name;
}

class DefaultServo : public ::testing::TestWithParam<DefaultStepCase> {};

TEST_P(DefaultServo, FirstLegJointDefaultGainsStillSettle) {
  const DefaultStepCase& c = GetParam();
  for (const uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const tools::StepMetrics metrics = RecordedStep(kFirstLegJoint, c.startDeg, c.stepDeg, seed);
    EXPECT_EQ(metrics.verdict, tools::StepVerdict::kSettled);
    EXPECT_LE(metrics.overshootPct, c.maxOvershootPercent);
    EXPECT_LE(metrics.settlingMs, 200.0);
    EXPECT_LE(std::fabs(metrics.sseDeg), 0.2);
  }
}

// Where gravity presses the gears onto one flank the play stays closed and the
// step overshoots by 5 % at most. Raised or lowered further, or hanging, the
// load is small and the link runs on across part of the 0.4° play: up to 4 %
// of a 10° step more than the clean servo's 3 %.
INSTANTIATE_TEST_SUITE_P(TenDegreeSteps, DefaultServo,
                         ::testing::Values(DefaultStepCase{"UpFromLevel", 0, 10, 5},
                                           DefaultStepCase{"DownFromLevel", 0, -10, 5},
                                           DefaultStepCase{"UpFromRaised30", 30, 10, 5},
                                           DefaultStepCase{"DownFromLowered30", -30, -10, 5},
                                           DefaultStepCase{"UpFromRaised60", 60, 10, 7},
                                           DefaultStepCase{"UpFromLowered60", -60, 10, 7},
                                           DefaultStepCase{"UpFromHanging", -90, 10, 7},
                                           DefaultStepCase{"DownFromHanging", -90, -10, 7}),
                         case_names::OwnName<DefaultStepCase>);

struct RestMotion {
  double linkSpanDeg = 0.0;  // peak to peak of the true angle
  int pwmReversals = 0;
};

// One second at rest, hanging, where gravity leaves the gears unloaded.
RestMotion AtRest(const ServoParameters& parameters, const JointGains& gains) {
  ServoModel joint = HeldJoint(parameters, gains, -90.0, 3000);
  RestMotion motion;
  double low = joint.Angle();
  double high = joint.Angle();
  int lastSign = 0;
  for (int tick = 0; tick < kTicksPerSecond; ++tick) {
    joint.Tick(true);
    low = std::min(low, joint.Angle());
    high = std::max(high, joint.Angle());
    const int pwm = joint.Sample().pwm;
    const int sign = (pwm > 0) - (pwm < 0);
    if (sign != 0 && lastSign != 0 && sign != lastSign) ++motion.pwmReversals;
    if (sign != 0) lastSign = sign;
  }
  motion.linkSpanDeg = (high - low) / kDegree;
  return motion;
}

TEST(DefaultServo, FourTimesPHuntsAtRestWhereTheCleanServoSatStill) {
  const RestMotion stiff = AtRest(ServoParameters{}, kFourTimesP);
  EXPECT_GE(stiff.linkSpanDeg, 0.5);
  EXPECT_GE(stiff.pwmReversals, 10);
  EXPECT_LE(AtRest(ServoParameters{}, kFirstLegJoint).linkSpanDeg, 0.1);
  EXPECT_LE(AtRest(OnlyEffects(ServoEffects::None()), kFourTimesP).linkSpanDeg, 0.01);
}

}  // namespace
}  // namespace robot
