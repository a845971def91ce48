/*
 * Closes the loop between the joint servos and the MuJoCo body: torques go out, the body steps,
 * and the reached angles and speeds come back. BuildBodyJoints has to run first, since it starts
 * each servo at the body's present angle and sets the period count that RunBodyFrame reads.
 */
#include "sim/body_coupling.h"

#include <cmath>
#include <cstdio>

#include "sim/body_model_text.h"

namespace robot {
namespace {

constexpr double kFrameSeconds = 0.008;

ServoParameters BodyServo(ServoParameters servo) {
  servo.tickSeconds = kBodyStepSeconds;
  // 0.008 / 0.002 gives 4; rounding keeps a quotient a hair below 4 from truncating to 3.
  servo.ticksPerFrame = static_cast<int32_t>(std::lround(kFrameSeconds / kBodyStepSeconds));
  servo.substepsPerTick = 1;
  // What the body itself has, or does not have.
  servo.effects.backlash = false;
  servo.effects.breakaway = false;
  servo.effects.chainGravity = false;
  return servo;
}

}  // namespace

void BuildBodyJoints(const RobotDescription& description, uint64_t seed, RobotBody& body,
                     JointServos& joints) {
  for (size_t joint = 0; joint < joints.size(); ++joint) {
    const JointDescription& entry = description.joints[joint];
    const ServoParameters servo = BodyServo(ServoOfJoint(description, seed, joint));
    joints[joint] = ServoModel(servo, entry.range, body.JointAngle(joint));
    joints[joint].SetGains(entry.defaultGains);
    // Gravity already acts on the body's masses, so a load here would count it twice.
    joints[joint].SetGravityLoad(0.0, 0.0);
    joints[joint].SeedNoise(NoiseSeedOf(seed, joint));
    body.SetJointMake(joint, servo.motorInertia, servo.viscousFriction, servo.coulombFriction);
  }
}

bool RunBodyFrame(RobotBody& body, JointServos& joints, bool powered, std::string& fault) {
  // Joint 0 speaks for all, as BodyServo gives every joint the same count.
  const int32_t periods = joints[0].Parameters().ticksPerFrame;
  for (int32_t period = 0; period < periods; ++period) {
    for (size_t joint = 0; joint < joints.size(); ++joint) {
      body.SetJointTorque(joint, joints[joint].DriveTorque(powered, body.JointVelocity(joint)));
    }
    body.Step();
    for (size_t joint = 0; joint < joints.size(); ++joint) {
      joints[joint].FollowPlant(body.JointAngle(joint), body.JointVelocity(joint));
    }
  }
  // Read once per frame, after all periods; success leaves `fault` empty.
  fault = body.Fault();
  if (fault.empty()) return true;
  char at[64];
  std::snprintf(at, sizeof at, " at %.3f s", body.Seconds());
  fault = "the body's physics came apart" + std::string(at) + ": " + fault;
  return false;
}

}  // namespace robot
