// The robot's part of the kernel's boot: "OVirtualRobot", wired to the power
// manager that AddServiceObjects put into the same list before it.

#include <memory>

#include "host/kernel/system_object.h"
#include "host/services/system_services.h"
#include "sim/virtual_robot.h"

namespace platform {

void AddRobotObjects(SystemObjectList& objects, const robot::RobotDescription& description,
                     uint64_t seed) {
  AddRobotObjects(objects, description, seed, robot::Physics::kJoints);
}

void AddRobotObjects(SystemObjectList& objects, const robot::RobotDescription& description,
                     uint64_t seed, robot::Physics physics) {
  const PowerManager* power = FindSystemObject<PowerManager>(objects);
  // Without a power manager the motors never get power: every joint stays limp.
  auto motorPowerOn = [power] { return power != nullptr && power->MotorPowerOn(); };
  objects.push_back(
      std::make_unique<robot::VirtualRobot>(motorPowerOn, description, seed, physics));
}

void AddRobotObjects(SystemObjectList& objects) {
  AddRobotObjects(objects, robot::DefaultRobotDescription(), robot::kDefaultNoiseSeed);
}

}  // namespace platform
