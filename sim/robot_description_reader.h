#pragma once
// Reads a robot description file: TOML with the tables and keys of the
// built-in description (robot_description.toml, `kineta robot --defaults`).
// A key left out keeps its built-in value; a joint's table may set any key of
// [servo] for that joint alone.
//
// Anything wrong gives false and one line "FILE:LINE: KEY: what is wrong":
// not TOML, an unknown table or key, a value of the wrong type, a number
// written with a unit, a value out of its range (a non-positive mass or
// length, a range whose lower stop is above its upper, ...).

#include <string>
#include <string_view>

#include "sim/robot_description.h"

namespace robot {

// `fileName` only names the file in errors.
[[nodiscard]] bool ReadRobotDescription(std::string_view text, std::string_view fileName,
                                        RobotDescription& description, std::string& error);

// Reads the file at `path` over the built-in robot.
[[nodiscard]] bool LoadRobotDescription(const std::string& path, RobotDescription& description,
                                        std::string& error);

}  // namespace robot
