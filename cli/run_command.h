#pragma once
// `kineta run`: prepares the storage folder and the connection table, builds
// the kernel with its system objects and boots the robot.

#include "cli/run_options.h"

namespace platform {

// Returns kineta's exit status.
int RunRobot(const RunOptions& options);

}  // namespace platform
