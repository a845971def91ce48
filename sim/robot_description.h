#pragma once
// Everything that makes up the simulated robot: the effects switched on, each
// joint's range, default gains and servo constants, and the legs' segments.
//
// The built-in robot is the file robot_description.toml of this folder,
// compiled in as text (`kineta robot --defaults` prints it); the same values
// stand as the defaults of ServoParameters, LegGeometry and the joint table,
// and a test keeps the two equal. robot_description_reader.h reads a file.

#include <array>
#include <string_view>

#include "sim/joint_table.h"
#include "sim/leg_statics.h"
#include "sim/servo_parameters.h"

namespace robot {

struct JointDescription {
  JointRange range;         // radians
  JointGains defaultGains;  // applied at power-up
  ServoParameters servo;    // `servo.effects` equals the robot's `effects`
  bool operator==(const JointDescription&) const = default;
};

struct RobotDescription {
  ServoEffects effects;
  LegGeometry leg;
  std::array<JointDescription, kJointCount> joints;
  bool operator==(const RobotDescription&) const = default;
};

// The built-in robot, from the constants in the code.
RobotDescription DefaultRobotDescription();

// The built-in robot as a description file, with a comment per key.
std::string_view BuiltInDescriptionText();

// Every effect off on every joint: the clean servo model.
void SwitchEffectsOff(RobotDescription& description);

}  // namespace robot
