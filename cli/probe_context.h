#pragma once
// What a probe run's analysis needs to know besides its file: the joint, its
// gain words during the test and its servo's calibration, from the robot it
// ran on, so the relay's suggested gains come out as words to type.

#include <string>

#include "analysis/probe_analysis.h"
#include "analysis/run_journal.h"
#include "cli/robot_options.h"

namespace tools {

// The robot's joint index of an operator's joint name ("RFLEG_J1", "HEAD_PAN"); -1 if none.
int JointIndexOfName(const std::string& name);

// "HEAD_TILT, HEAD_PAN, ..., TAIL_PAN" for error messages.
std::string AllJointNames();

// The calibration of joint `joint` of the robot `robot` names (its file
// read anew), with the shifts `shifts`.
[[nodiscard]] bool ScaleOfJoint(const platform::RobotOptions& robot, int joint,
                                const std::array<int, 3>& shifts, ServoScale* scale,
                                std::string* error);

// The context a journal line gives a probe file: its joint and gains, and
// the calibration of the robot it names when that can still be read.
ProbeContext ContextFromJournal(const JournalEntry& entry);

}  // namespace tools
