#pragma once
// The options of `kineta run` that choose the simulated robot, and the
// `kineta robot` command that shows the built-in one.

#include <cstdint>
#include <string>

namespace platform {

struct RobotOptions {
  std::string descriptionFile;  // empty: the built-in robot
  uint64_t seed = 1;            // the encoder noise of the run
};

enum class OptionTaken { kNotMine, kTaken, kBad };

// Takes "--robot FILE" or "--seed N" (or "--robot=FILE", "--seed=N") at
// argv[index], moving `index` past a separate value; kBad sets `error`.
OptionTaken TakeRobotOption(int argc, char** argv, int& index, RobotOptions& options,
                            std::string& error);

// `kineta robot --defaults`: prints the built-in description. Returns the
// exit status; argv[0] is "robot".
int RunRobotCommand(int argc, char** argv);

}  // namespace platform
