/*
 * Scans the pairs once, remembers the first subject joined to the robot's command observer, and
 * builds the refusal line at the first different one.
 */
#include "host/services/robot_commanders.h"

#include "host/services/robot_service_names.h"

namespace platform {

std::string RobotCommanderClash(const std::vector<ConnectionPair>& pairs) {
  const std::string* first = nullptr;
  for (const ConnectionPair& pair : pairs) {
    if (pair.observer != kRobotCommandObserverService) continue;
    if (first == nullptr) {
      first = &pair.subject;
      continue;
    }
    // The same subject listed twice is still one commander, so it is no clash.
    if (pair.subject == *first) continue;
    return *first + " and " + pair.subject +
           " would both command the robot, whose command channel takes one module: run one "
           "of them at a time, or join one with --connect FILE";
  }
  return "";
}

}  // namespace platform
