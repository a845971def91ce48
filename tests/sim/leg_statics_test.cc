// The gravity loads of a leg against the statics of its two segments, worked
// out by hand for a table of postures, and how the robot hands them to its
// joints: left legs like right ones, pan joints none, head and tail their own.

#include "sim/leg_statics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "sim/fixed_trigonometry.h"
#include "sim/robot_joints.h"
#include "tests/support/case_names.h"

namespace robot {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kTolerance = 1e-6;  // N·m

// By hand, from the default leg: m1 = 0.06 kg at c1 = 0.0325 m, l1 = 0.065 m,
// m2 = 0.04 kg at c2 = 0.035 m, g = 9.80665 m/s². Upper moment m1·c1 + m2·l1 =
// 0.00455 kg·m, lower m2·c2 = 0.0014 kg·m.
struct Posture {
  const char* name;
  double firstDeg;
  double secondDeg;
  double thirdDeg;
  double firstNm;  // the torque gravity puts on each joint towards its negative angles
  double secondNm;
  double thirdNm;
};

void PrintTo(const Posture& c, std::ostream* os) {
  *os << c.name;
}

class LegStatics : public ::testing::TestWithParam<Posture> {};

TEST_P(LegStatics, LoadsFollowThePostureOfTheWholeLeg) {
  const Posture& c = GetParam();
  const LegAngles angles{c.firstDeg * kDegree, c.secondDeg * kDegree, c.thirdDeg * kDegree};
  const LegLoads loads = LegGravityLoads(LegGeometry{}, angles);
  EXPECT_NEAR(LoadTorque(loads[0], angles[0]), c.firstNm, kTolerance);
  EXPECT_NEAR(LoadTorque(loads[1], angles[1]), c.secondNm, kTolerance);
  EXPECT_NEAR(LoadTorque(loads[2], angles[2]), c.thirdNm, kTolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Postures, LegStatics,
    ::testing::Values(
        // Straight out in front: the hip holds the whole leg, g·0.00595; the
        // second joint's axis is upright; the knee holds the lower segment.
        Posture{"LevelAndStraight", 0, 0, 0, 0.0583496, 0.0, 0.0137293},
        // Hanging straight down: every segment below its axis.
        Posture{"Hanging", -90, 0, 0, 0.0, 0.0, 0.0},
        // Hanging, swung out sideways to level: the second joint holds the
        // whole leg; the knee's axis is now upright.
        Posture{"HangingSwungOut", -90, 90, 0, 0.0, 0.0583496, 0.0},
        // Hanging, knee bent to level: the lower segment pulls on knee and hip.
        Posture{"HangingKneeLevel", -90, 0, 90, 0.0137293, 0.0, 0.0137293},
        // As before, swung out 30°: the second joint lifts the upper segment's
        // moment, g·0.00455·sin 30°; the knee's load drops by cos 30°.
        Posture{"HangingKneeLevelSwungOut30", -90, 30, 90, 0.0137293, 0.0223101, 0.0118899},
        // Level with the lower segment upright: the hip holds g·0.00455.
        Posture{"LevelKneeUpright", 0, 0, 90, 0.0446203, 0.0, 0.0},
        // Raised 45°: both loads by cos 45°.
        Posture{"Raised45", 45, 0, 0, 0.0412595, 0.0, 0.0097080},
        // Lowered 45° and swung out 20°: the hip by cos 45°·cos 20° for the
        // whole leg; the second joint lifts g·0.00595·sin 45°·sin 20°.
        Posture{"Lowered45SwungOut20", -45, 20, 0, 0.0387711, 0.0141115, 0.0097081}),
    case_names::OwnName<Posture>);

// Joints built at `angles` for every leg, the loads then set as each frame does.
JointServos JointsAt(const RobotDescription& description, const LegAngles& right,
                     const LegAngles& left) {
  JointServos joints;
  for (size_t joint = 0; joint < joints.size(); ++joint) {
    const JointDescription& entry = description.joints[joint];
    joints[joint] = ServoModel(entry.servo, {-3.0, 3.0}, 0.0);
  }
  for (size_t leg = 0; leg < kLegFirstJoints.size(); ++leg) {
    const LegAngles& angles = leg % 2 == 0 ? right : left;  // right front, left front, ...
    for (size_t i = 0; i < angles.size(); ++i) {
      const size_t joint = static_cast<size_t>(kLegFirstJoints[leg]) + i;
      joints[joint] = ServoModel(description.joints[joint].servo, {-3.0, 3.0}, angles[i]);
    }
  }
  UpdateLegLoads(description, joints);
  return joints;
}

TEST(RobotLoads, LeftLegsCarryWhatRightOnesDoAndPanJointsNothing) {
  const LegAngles posture{-60 * kDegree, 25 * kDegree, 70 * kDegree};
  const JointServos joints = JointsAt(DefaultRobotDescription(), posture, posture);
  const LegLoads expected = LegGravityLoads(LegGeometry{}, posture);
  for (const int32_t first : kLegFirstJoints) {
    for (size_t i = 0; i < expected.size(); ++i) {
      const size_t joint = static_cast<size_t>(first) + i;
      EXPECT_DOUBLE_EQ(joints[joint].GravityTorque(), LoadTorque(expected[i], posture[i])) << joint;
    }
  }
  EXPECT_EQ(joints[1].GravityTorque(), 0.0);           // head pan
  EXPECT_EQ(joints[16].GravityTorque(), 0.0);          // tail pan
  EXPECT_DOUBLE_EQ(joints[0].GravityTorque(), 0.08);   // head tilt, level
  EXPECT_DOUBLE_EQ(joints[2].GravityTorque(), 0.04);   // head nod, level
  EXPECT_DOUBLE_EQ(joints[15].GravityTorque(), 0.01);  // tail tilt, level
}

TEST(RobotLoads, WithoutChainGravityEachLegJointCarriesItsOwnLink) {
  RobotDescription description = DefaultRobotDescription();
  description.effects.chainGravity = false;
  const LegAngles level{0.0, 0.0, 0.0};
  const JointServos joints = JointsAt(description, level, level);
  for (const int32_t first : kLegFirstJoints) {
    for (int32_t i = 0; i < kJointsPerLeg; ++i) {
      EXPECT_DOUBLE_EQ(joints[static_cast<size_t>(first + i)].GravityTorque(), 0.06);
    }
  }
}

// The loads' own sine and cosine, over more than a whole turn either way.
TEST(FixedTrigonometry, CosineAndSineTogetherMatchTheLibraryClosely) {
  for (double degrees = -400.0; degrees <= 400.0; degrees += 0.7) {
    const double x = degrees * kDegree;
    const CosineSine trig = FixedCosineSine(x);
    EXPECT_NEAR(trig.cosine, std::cos(x), 1e-12) << degrees;
    EXPECT_NEAR(trig.sine, std::sin(x), 1e-12) << degrees;
    EXPECT_EQ(trig.cosine, FixedCosine(x)) << degrees;
  }
}

}  // namespace
}  // namespace robot
