#include "sim/robot_joints.h"

namespace robot {

namespace {

// Spreads the joints' streams apart: the same seed gives each joint its own.
constexpr uint64_t kJointSeedStride = 0x9e3779b97f4a7c15ull;

}  // namespace

void BuildJoints(const RobotDescription& description, uint64_t seed, JointServos& joints) {
  for (size_t joint = 0; joint < joints.size(); ++joint) {
    const JointDescription& entry = description.joints[joint];
    joints[joint] = ServoModel(entry.servo, entry.range, RestAngle(entry.range));
    joints[joint].SetGains(entry.defaultGains);
    joints[joint].SeedNoise(seed + kJointSeedStride * static_cast<uint64_t>(joint + 1));
  }
  UpdateLegLoads(description, joints);
}

void RunJointsFrame(JointServos& joints, bool powered) {
  ServoModel::RunFrameOfAll(joints.data(), joints.size(), powered);
}

void UpdateLegLoads(const RobotDescription& description, JointServos& joints) {
  if (!description.effects.chainGravity) return;
  for (const int32_t first : kLegFirstJoints) {
    const auto leg = static_cast<size_t>(first);
    const LegAngles angles{joints[leg].Angle(), joints[leg + 1].Angle(), joints[leg + 2].Angle()};
    const LegLoads loads = LegGravityLoads(description.leg, angles);
    for (size_t i = 0; i < loads.size(); ++i) {
      joints[leg + i].SetGravityLoad(loads[i].cosine, loads[i].sine);
    }
  }
}

}  // namespace robot
