#pragma once
// Statuses the virtual robot answers with. 0 is success; every refusal is
// non-zero and leaves the robot's state as it was.

#include "kernel/kernel_types.h"

namespace robot {

inline constexpr OStatus kRobotOK = 0;
inline constexpr OStatus kRobotBadRecord = 3;         // wrong size or type code
inline constexpr OStatus kRobotUnknownLocator = 7;    // no joint has that locator
inline constexpr OStatus kRobotUnknownPrimitive = 8;  // not a primitive the robot issued
inline constexpr OStatus kRobotUnknownCommand = 9;    // command code not served
inline constexpr OStatus kRobotBadCommandData = 11;   // data too short for the command
inline constexpr OStatus kRobotBusy = 12;             // channel end already attached elsewhere
inline constexpr OStatus kRobotNotAllowed = 13;       // sender may not ask this

}  // namespace robot
