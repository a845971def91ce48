/*
 * Builds the built-in robot by laying the joint table's values over the description's own
 * defaults, and switches a description's effects off.
 */
#include "sim/robot_description.h"

namespace robot {

RobotDescription DefaultRobotDescription() {
  RobotDescription description;
  for (size_t joint = 0; joint < kJointCount; ++joint) {
    const JointDefinition& definition = JointTable()[joint];
    JointDescription& entry = description.joints[joint];
    entry.range = definition.range;
    entry.defaultGains = definition.defaultGains;
    entry.servo.gravityTorque = definition.gravityTorque;
    ApplyCalibration(definition.calibration, entry.servo);
    entry.servo.effects = description.effects;
  }
  return description;
}

void SwitchEffectsOff(RobotDescription& description) {
  description.effects = ServoEffects::None();
  // Each servo holds its own copy of the effects, so clearing the robot's alone would leave the
  // joints' switched on.
  for (JointDescription& joint : description.joints) joint.servo.effects = description.effects;
}

}  // namespace robot
