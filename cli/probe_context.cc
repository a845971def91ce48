/*
 * Supplies the joint lookup and servo calibration that a probe's analysis needs. The probe command
 * calls these functions with its resolved options, while ContextFromJournal rebuilds the same kind
 * of context from a stored journal entry. Both get the calibration through ScaleOfJoint, which
 * reads the robot description on every call.
 */
#include "cli/probe_context.h"

#include "sim/joint_names.h"
#include "sim/robot_description_reader.h"

namespace tools {

int JointIndexOfName(const std::string& name) {
  for (int j = 0; j < robot::kJointCount; ++j) {
    if (robot::JointName(static_cast<size_t>(j)) == name) return j;
  }
  return -1;
}

std::string AllJointNames() {
  std::string names;
  for (int j = 0; j < robot::kJointCount; ++j) {
    if (j > 0) names += ", ";
    names += robot::JointName(static_cast<size_t>(j));
  }
  return names;
}

bool ScaleOfJoint(const platform::RobotOptions& robot, int joint, const std::array<int, 3>& shifts,
                  ServoScale* scale, std::string* error) {
  // A robot file is loaded over the default description; without one, the built-in calibration is
  // used.
  robot::RobotDescription description = robot::DefaultRobotDescription();
  if (!robot.descriptionFile.empty() &&
      !robot::LoadRobotDescription(robot.descriptionFile, description, *error)) {
    return false;
  }
  if (joint < 0 || joint >= robot::kJointCount) {
    *error = "no joint " + std::to_string(joint);
    return false;
  }
  const robot::ServoParameters& servo = description.joints[static_cast<size_t>(joint)].servo;
  *scale = ServoScale{servo.pScale, servo.iScale, servo.dScale, shifts};
  return true;
}

ProbeContext ContextFromJournal(const JournalEntry& entry) {
  ProbeContext context;
  context.joint = entry.context.name;
  // Without gains the context carries only the joint's name, and no calibration is looked up.
  if (!entry.context.hasGains) return context;
  const auto& g = entry.context.gains;
  context.hasGains = true;
  context.gains = {g[0], g[1], g[2]};
  platform::RobotOptions robot;
  // An unknown origin is treated like the built-in robot: descriptionFile stays empty.
  if (entry.origin.Known() && entry.origin.robot != kBuiltInRobot) {
    robot.descriptionFile = entry.origin.robot;
  }
  std::string error;
  // The error text is dropped on purpose: an unreadable robot file only leaves hasScale false, and
  // the gains remain usable.
  context.hasScale =
      ScaleOfJoint(robot, entry.context.joint, {g[3], g[4], g[5]}, &context.scale, &error);
  return context;
}

}  // namespace tools
