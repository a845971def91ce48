#pragma once
// The options of `kineta run` that choose the simulated robot, and the
// `kineta robot` command that shows the built-in one.

#include <cstdint>
#include <string>

#include "sim/physics.h"
#include "sim/robot_description.h"

namespace platform {

struct RobotOptions {
  std::string descriptionFile;                       // empty: the built-in robot
  uint64_t seed = 1;                                 // the encoder noise of the run
  robot::Physics physics = robot::Physics::kJoints;  // what moves the joints
};

enum class OptionTaken { kNotMine, kTaken, kBad };

// Takes "--robot FILE", "--seed N" or "--physics joints|body|rig" (or
// "--robot=FILE", ...) at argv[index], moving `index` past a separate value;
// kBad sets `error`.
OptionTaken TakeRobotOption(int argc, char** argv, int& index, RobotOptions& options,
                            std::string& error);

// The robot `options` name, read and, for body and rig, checked to stand:
// false with one line naming the file, the key and the reason.
[[nodiscard]] bool LoadChosenRobot(const RobotOptions& options,
                                   robot::RobotDescription& description, std::string& error);

// `kineta robot --defaults`: prints the built-in description; `kineta robot
// --mjcf [--robot FILE] [--physics body|rig]` the body's MJCF model. Returns
// the exit status; argv[0] is "robot".
int RunRobotCommand(int argc, char** argv);

}  // namespace platform
