// The head at its default gains on the built-in robot, every effect on: held at
// the tool's posture it stays within 2 encoder counts (what the dither alone
// spreads) and its duty never reaches full scale, whatever the seed. A loop
// that buzzes in the gear play or slams its duty on encoder noise fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/joint_names.h"
#include "sim/robot_joints.h"

namespace robot {
namespace {

constexpr size_t kHeadJoints = 3;
constexpr int kSettleFrames = 125;  // 1 s
constexpr int kHoldTicks = 1000;    // then 1 s of holding

TEST(HeadAtDefaultGains, HoldsStillWithoutBuzzOrDutySlamming) {
  const RobotDescription description = DefaultRobotDescription();
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    JointServos joints;
    BuildJoints(description, seed, joints);
    for (size_t j = 0; j < kHeadJoints; ++j) {
      joints[j].SwitchGain(true);
      joints[j].SetReference(0);
    }
    for (int frame = 0; frame < kSettleFrames; ++frame) RunJointsFrame(joints, true);
    for (size_t j = 0; j < kHeadJoints; ++j) {
      SCOPED_TRACE(testing::Message() << JointName(j) << " seed " << seed);
      ServoModel& joint = joints[j];
      const double quantum =
          2.0 * std::numbers::pi / static_cast<double>(joint.Parameters().encoderCountsPerTurn);
      long lowest = std::lround(joint.MeasuredAngle() / quantum);
      long highest = lowest;
      double peakDuty = 0.0;
      for (int tick = 0; tick < kHoldTicks; ++tick) {
        joint.Tick(true);
        const long counts = std::lround(joint.MeasuredAngle() / quantum);
        lowest = std::min(lowest, counts);
        highest = std::max(highest, counts);
        peakDuty = std::max(peakDuty, std::fabs(joint.Duty()));
      }
      EXPECT_LE(highest - lowest, 2);
      EXPECT_LT(peakDuty, 0.5);
    }
  }
}

}  // namespace
}  // namespace robot
