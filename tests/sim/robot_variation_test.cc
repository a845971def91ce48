// How the servos of one robot differ from the description and from each
// other, and what they share: each servo is of a make of its own, drawn for
// the seed (two seeds, two robots; one seed, the same robot to the bit); the
// supply sags with the current all joints draw, so a joint's drive falls
// while the others move; command frames come late or are lost at the stated
// shares.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "sim/command_frame_timing.h"
#include "sim/robot_joints.h"

namespace robot {
namespace {

constexpr size_t kLegFirst = 3;

TEST(ServoSpread, EachSeedMakesOtherServosAndTheSameSeedTheSameToTheBit) {
  const ServoParameters base = DefaultRobotDescription().joints[kLegFirst].servo;
  const ServoSpread spread;
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    SCOPED_TRACE(joint);
    const ServoParameters one = SpreadServo(base, spread, 1, joint);
    const ServoParameters again = SpreadServo(base, spread, 1, joint);
    const ServoParameters two = SpreadServo(base, spread, 2, joint);
    EXPECT_EQ(std::bit_cast<uint64_t>(one.stallTorque), std::bit_cast<uint64_t>(again.stallTorque));
    EXPECT_EQ(one, again);
    EXPECT_NE(one.stallTorque, two.stallTorque);
    EXPECT_NE(one.coulombFriction, two.coulombFriction);
    EXPECT_NE(one.backlash, two.backlash);
    EXPECT_NE(one.encoderOffset, two.encoderOffset);
    // Within the stated shares, the torque constant moving torque and speed apart.
    EXPECT_LE(std::fabs(one.stallTorque / base.stallTorque - 1.0), spread.torqueConstant);
    EXPECT_DOUBLE_EQ(one.stallTorque * one.noLoadSpeed, base.stallTorque * base.noLoadSpeed);
    EXPECT_LE(std::fabs(one.backlash / base.backlash - 1.0), spread.backlash);
    EXPECT_LE(std::fabs(one.encoderOffset), spread.sensorOffset);
    // The frictions move together, so breakaway stays above sliding.
    EXPECT_DOUBLE_EQ(one.breakawayFriction / one.coulombFriction,
                     base.breakawayFriction / base.coulombFriction);
  }
  // Two joints of one robot differ too.
  EXPECT_NE(SpreadServo(base, spread, 1, 3).stallTorque,
            SpreadServo(base, spread, 1, 4).stallTorque);
}

TEST(ServoSpread, ASpreadOfNothingIsTheDescriptionItselfAndOnePartOffLeavesTheOthers) {
  const ServoParameters base = DefaultRobotDescription().joints[kLegFirst].servo;
  EXPECT_EQ(SpreadServo(base, {0.0, 0.0, 0.0, 0.0}, 7, kLegFirst), base);
  ServoSpread noTorque;
  noTorque.torqueConstant = 0.0;
  const ServoParameters all = SpreadServo(base, ServoSpread{}, 7, kLegFirst);
  const ServoParameters some = SpreadServo(base, noTorque, 7, kLegFirst);
  EXPECT_EQ(some.stallTorque, base.stallTorque);
  EXPECT_EQ(some.coulombFriction, all.coulombFriction);
  EXPECT_EQ(some.encoderOffset, all.encoderOffset);
}

// The robot of a seed: with the spread off only the noise tells seeds apart.
TEST(ServoSpread, TheJointsOfARobotAreItsSeedsServos) {
  RobotDescription description = DefaultRobotDescription();
  JointServos one, two, plain;
  BuildJoints(description, 1, one);
  BuildJoints(description, 2, two);
  EXPECT_NE(one[kLegFirst].Parameters(), two[kLegFirst].Parameters());
  description.effects.servoSpread = false;
  BuildJoints(description, 1, plain);
  EXPECT_EQ(plain[kLegFirst].Parameters(), description.joints[kLegFirst].servo);
}

// A leg joint held against gravity at full drive draws its stall current; the
// supply shared by all sags by the stated share per ampere, down to its least.
TEST(SupplySag, TheSupplySagsWithTheCurrentOfAllJointsAndTheDriveWithIt) {
  RobotDescription description = DefaultRobotDescription();
  description.effects.servoSpread = false;
  JointServos joints;
  BuildJoints(description, 1, joints);
  EXPECT_EQ(SupplyShare(description.supply, joints), 1.0) << "limp joints draw nothing";
  for (size_t j = 3; j < 15; ++j) {
    joints[j].SwitchGain(true);
    joints[j].SetReference(joints[j].Sample().measuredMicroRad + 300000);  // far: full duty
  }
  RunJointsFrame(joints, true);
  double amperes = 0.0;
  for (const ServoModel& joint : joints) amperes += joint.Current();
  EXPECT_GT(amperes, 6.0) << "twelve joints driving hard";
  const double share = SupplyShare(description.supply, joints);
  EXPECT_DOUBLE_EQ(
      share, std::max(description.supply.lowest, 1.0 - description.supply.sagPerAmpere * amperes));
  EXPECT_LT(share, 0.9);
  description.supply.sagPerAmpere = 0.1;
  EXPECT_EQ(SupplyShare(description.supply, joints), description.supply.lowest);

  // The same joint, the same duty: less supply, less torque, a slower start.
  auto speedAfter = [&](double supply) {
    ServoModel joint(description.joints[kLegFirst].servo, description.joints[kLegFirst].range, 0.0);
    joint.SetGravityLoad(0.0, 0.0);
    joint.SetGains({16, 0, 0, 14, 2, 15});
    joint.SwitchGain(true);
    joint.SetSupply(supply);
    joint.SetReference(500000);
    for (int tick = 0; tick < 20; ++tick) joint.Tick(true);
    return joint.Velocity();
  };
  EXPECT_LT(speedAfter(0.7), 0.8 * speedAfter(1.0));
  EXPECT_GT(speedAfter(0.7), 0.0);
}

TEST(FrameTiming, FramesComeLateOrAreLostAtTheStatedSharesTheSameForTheSameSeed) {
  const FrameTiming timing{0.02, 0.01};
  SeededDraws draws(5, 0x1234u), again(5, 0x1234u), other(6, 0x1234u);
  constexpr int kFrames = 100000;
  int late = 0, lost = 0, differ = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    const int32_t due = CommandFramesDue(timing, draws);
    EXPECT_EQ(due, CommandFramesDue(timing, again));
    if (due != CommandFramesDue(timing, other)) ++differ;
    late += due == 0;
    lost += due == 2;
  }
  EXPECT_NEAR(late, 0.02 * kFrames, 0.002 * kFrames);
  EXPECT_NEAR(lost, 0.01 * kFrames, 0.0015 * kFrames);
  EXPECT_GT(differ, 0);
  SeededDraws none(5, 0x1234u);
  for (int frame = 0; frame < 1000; ++frame) EXPECT_EQ(CommandFramesDue({0.0, 0.0}, none), 1);
}

}  // namespace
}  // namespace robot
