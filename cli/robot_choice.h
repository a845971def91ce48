#pragma once
// The robot the sessions of a sweep or a gain search run on: the built-in one
// or one described in a file, with the seed of its encoder noise. Both are
// handed on to every `kineta run --fast` session they start.

#include <string>
#include <vector>

#include "cli/argument_reader.h"
#include "cli/robot_options.h"

namespace tools {

// Takes "--robot FILE", "--seed N" or "--physics P" at the reader's current argument, as
// `kineta run` takes them; kBad sets `error`.
platform::OptionTaken TakeRobotChoice(ArgumentReader& args, platform::RobotOptions* options,
                                      std::string* error);

// Reads the description once, so a bad file is refused before any session
// starts, with the line `kineta run --robot` gives; then makes its path
// absolute, so a session or a plan line finds it from any folder.
[[nodiscard]] bool CheckRobotChoice(platform::RobotOptions* options, std::string* error);

// The words that give a session the same robot: none for the built-in robot,
// seed and the joints physics, so such sessions run exactly as they always did.
std::vector<std::string> RobotRunWords(const platform::RobotOptions& options);

}  // namespace tools
