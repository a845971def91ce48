#pragma once
// Fills the web page's live frame from the robot after each of its frames:
// every joint's sample, and what the test monitor knows of the robot's doing.
// Runs in the loop; copies fixed-size data only.

#include <cstdint>

#include "cli/test_monitor.h"
#include "sim/virtual_robot.h"
#include "web/live_frame.h"

namespace platform {

web::LiveFrame LiveFrameOf(const robot::VirtualRobot& robot, const TestMonitor& monitor,
                           uint64_t frameNumber);

}  // namespace platform
