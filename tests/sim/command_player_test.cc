// The command player's queue at its bound: a sender that does not wait for
// ready can fill it, but never have a vector played over one that came first.
#include "sim/command_player.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "sim/joint_table.h"

namespace robot {
namespace {

constexpr size_t kJoint = 3;

// Micro-radians a little off the joint's rest angle, one value per vector.
int32_t ReferenceOf(int n) {
  const double angle = RestAngle(JointTable()[kJoint].range) + 0.001 * n;
  return static_cast<int32_t>(std::lround(angle * 1e6));
}

CommandVector OneFrameVector(int n) {
  CommandVector vector;
  vector.frameCount[kJoint] = 1;
  vector.frames[kJoint][0] = ReferenceOf(n);
  return vector;
}

std::array<ServoModel, kJointCount> Joints() {
  std::array<ServoModel, kJointCount> joints;
  for (size_t j = 0; j < kJointCount; ++j) {
    joints[j] =
        ServoModel(ServoParameters{}, JointTable()[j].range, RestAngle(JointTable()[j].range));
  }
  return joints;
}

double Played(int n) {
  ServoModel joint(ServoParameters{}, JointTable()[kJoint].range, 0.0);
  joint.SetReference(ReferenceOf(n));
  return joint.Reference();
}

TEST(CommandPlayer, ASeventeenthVectorIsRefusedAndNeverPlayedOverTheFirst) {
  CommandPlayer player;
  for (int n = 1; n <= CommandPlayer::kCapacity; ++n) {
    ASSERT_TRUE(player.Push(OneFrameVector(n))) << n;
  }
  EXPECT_FALSE(player.Push(OneFrameVector(CommandPlayer::kCapacity + 1)));
  EXPECT_EQ(player.Pending(), CommandPlayer::kCapacity);
  std::array<ServoModel, kJointCount> joints = Joints();
  for (int n = 1; n <= CommandPlayer::kCapacity; ++n) {
    player.PlayFrame(joints);
    EXPECT_EQ(joints[kJoint].Reference(), Played(n)) << "frame " << n;
  }
  EXPECT_EQ(player.Pending(), 0);
  player.PlayFrame(joints);  // nothing left: the last reference holds
  EXPECT_EQ(joints[kJoint].Reference(), Played(CommandPlayer::kCapacity));
}

}  // namespace
}  // namespace robot
