#include "sim/robot_joints.h"

#include <algorithm>

namespace robot {

namespace {

// Spreads the joints' streams apart: the same seed gives each joint its own.
constexpr uint64_t kJointSeedStride = 0x9e3779b97f4a7c15ull;
// The servos' make, apart from the encoder noise of the same seed.
constexpr uint64_t kSpreadSalt = 0x5eed5eed5eed5eedull;

}  // namespace

ServoParameters SpreadServo(const ServoParameters& servo, const ServoSpread& spread, uint64_t seed,
                            size_t joint) {
  SeededDraws draws(seed + kJointSeedStride * static_cast<uint64_t>(joint + 1), kSpreadSalt);
  // Four draws whatever the shares, so one part set to 0 leaves the others as they were.
  const double torque = 1.0 + spread.torqueConstant * draws.Next();
  const double friction = 1.0 + spread.friction * draws.Next();
  const double play = 1.0 + spread.backlash * draws.Next();
  const double offset = spread.sensorOffset * draws.Next();
  ServoParameters made = servo;
  // The torque constant is the back-EMF constant too: more torque per ampere,
  // less speed per volt.
  made.stallTorque = servo.stallTorque * torque;
  made.noLoadSpeed = servo.noLoadSpeed / torque;
  made.viscousFriction = servo.viscousFriction * friction;
  made.coulombFriction = servo.coulombFriction * friction;
  made.breakawayFriction = servo.breakawayFriction * friction;
  made.linkFriction = servo.linkFriction * friction;
  made.backlash = servo.backlash * play;
  made.encoderOffset = servo.encoderOffset + offset;
  return made;
}

double SupplyShare(const SupplySag& supply, const JointServos& joints) {
  double amperes = 0.0;
  for (const ServoModel& joint : joints) amperes += joint.Current();
  return std::max(supply.lowest, 1.0 - supply.sagPerAmpere * amperes);
}

ServoParameters ServoOfJoint(const RobotDescription& description, uint64_t seed, size_t joint) {
  const JointDescription& entry = description.joints[joint];
  return description.effects.servoSpread ? SpreadServo(entry.servo, description.spread, seed, joint)
                                         : entry.servo;
}

uint64_t NoiseSeedOf(uint64_t seed, size_t joint) {
  return seed + kJointSeedStride * static_cast<uint64_t>(joint + 1);
}

void BuildJoints(const RobotDescription& description, uint64_t seed, JointServos& joints) {
  for (size_t joint = 0; joint < joints.size(); ++joint) {
    const JointDescription& entry = description.joints[joint];
    joints[joint] =
        ServoModel(ServoOfJoint(description, seed, joint), entry.range, RestAngle(entry.range));
    joints[joint].SetGains(entry.defaultGains);
    joints[joint].SeedNoise(NoiseSeedOf(seed, joint));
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
