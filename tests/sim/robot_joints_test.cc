// The joints of a robot stepped side by side (RunJointsFrame) against each
// joint's own RunFrame in turn: the same bits, frame by frame, whatever the
// effects, the power and the gains, and when the joints' loops differ.

#include "sim/robot_joints.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "tests/support/case_names.h"

namespace robot {
namespace {

struct SideBySideCase {
  const char* name;
  ServoEffects effects;
  // Joint 3's play switched off alone, so its loop differs from the others'.
  bool oneJointWithoutPlay;
};

void PrintTo(const SideBySideCase& c, std::ostream* os) {
  *os << c.name;
}

RobotDescription DescriptionOf(const SideBySideCase& c) {
  RobotDescription description = DefaultRobotDescription();
  description.effects = c.effects;
  for (JointDescription& joint : description.joints) joint.servo.effects = c.effects;
  // A joint of its own make: other constants, the same loop.
  description.joints[5].servo.backlash *= 3.0;
  description.joints[5].servo.inertia *= 1.5;
  if (c.oneJointWithoutPlay) description.joints[3].servo.effects.backlash = false;
  return description;
}

void ExpectSameBits(const ServoModel& apart, const ServoModel& together, int frame, size_t joint) {
  const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
  ASSERT_EQ(bits(apart.Angle()), bits(together.Angle())) << "frame " << frame << " joint " << joint;
  ASSERT_EQ(bits(apart.Velocity()), bits(together.Velocity())) << frame << " " << joint;
  ASSERT_EQ(bits(apart.Play()), bits(together.Play())) << frame << " " << joint;
  ASSERT_EQ(bits(apart.MeasuredAngle()), bits(together.MeasuredAngle())) << frame << " " << joint;
  ASSERT_EQ(bits(apart.Duty()), bits(together.Duty())) << frame << " " << joint;
  ASSERT_EQ(bits(apart.GravityTorque()), bits(together.GravityTorque())) << frame << " " << joint;
}

class SideBySide : public ::testing::TestWithParam<SideBySideCase> {};

TEST_P(SideBySide, StepsEveryJointAsItsOwnFrameWouldBitForBit) {
  const RobotDescription description = DescriptionOf(GetParam());
  JointServos apart;
  BuildJoints(description, kDefaultNoiseSeed, apart);
  for (size_t joint = 0; joint < apart.size(); ++joint) {
    apart[joint].SetGains(JointGains{16, 4, 1, 14, 2, 15});
    apart[joint].SwitchGain(joint != 7);  // one joint limp throughout
  }
  JointServos together = apart;
  for (int frame = 0; frame < 400; ++frame) {
    if (frame % 60 == 0) {
      // Steps to and fro, the last one beyond every joint's range.
      const int32_t target = frame == 300 ? 4000000 : (frame / 60) % 2 == 0 ? 300000 : -250000;
      for (size_t joint = 0; joint < apart.size(); ++joint) {
        apart[joint].SetReference(target);
        together[joint].SetReference(target);
      }
    }
    const bool powered = frame < 150 || frame >= 170;  // power off for a while
    UpdateLegLoads(description, apart);
    UpdateLegLoads(description, together);
    for (ServoModel& joint : apart) joint.RunFrame(powered);
    RunJointsFrame(together, powered);
    for (size_t joint = 0; joint < apart.size(); ++joint) {
      ASSERT_NO_FATAL_FAILURE(ExpectSameBits(apart[joint], together[joint], frame, joint));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Effects, SideBySide,
    ::testing::Values(
        SideBySideCase{"EveryEffectOn", ServoEffects{}, false},
        SideBySideCase{"EveryEffectOff", ServoEffects::None(), false},
        SideBySideCase{"PlayAndCurrentLimitWithoutNoise", {false, true, true, true, true}, false},
        SideBySideCase{"NoiseAndBreakawayWithoutPlay", {true, false, true, false, true}, false},
        SideBySideCase{"OneJointsLoopDiffers", ServoEffects{}, true}),
    case_names::OwnName<SideBySideCase>);

}  // namespace
}  // namespace robot
