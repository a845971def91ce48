#pragma once
// The robot's command channel takes one subject at a time: a second one is
// refused when it asks to attach, and the module behind it would wait for
// ready messages that never come, its commands going nowhere. A table whose
// pairs give the robot's command observer two subjects (the built-in
// pattern matches every "NAME.Effector.OCommandVectorData.S", so two modules
// that both command the robot do) is refused as a whole before any module is
// launched.

#include <string>
#include <vector>

#include "host/services/connection_table.h"

namespace platform {

// Empty when at most one subject is paired with the robot's command
// observer; otherwise the line that refuses the session, naming the first two.
std::string RobotCommanderClash(const std::vector<ConnectionPair>& pairs);

}  // namespace platform
