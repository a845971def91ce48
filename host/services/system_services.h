#pragma once
// The system objects that live inside the kineta process, beside the virtual
// robot. The kernel gets them from platform::AddServiceObjects (declared in
// host/kernel/system_object.h), in this order: "OServiceManager",
// "OObjectManager", "OPowerManager", "OSystemLogger", "FileSystemManager".
//
// - The service manager reads the connection table at Start from
//   KernelPort::ConnectionTableText() (the built-in table when empty), and
//   connects its pairs at BootStep::kModulesInitialised (ConnectAll).
// - The virtual robot, appended later to the same list, finds what it needs
//   with FindSystemObject: the motor power (PowerManager::MotorPowerOn), and
//   the service manager to register its two channel ends
//   (robot_service_names.h) with RegisterService - or it sends the 140-byte
//   registration record to "OServiceManager", selector 4, like a module.
// - FileService::recordSave is where the journal of runs hooks in.

#include "host/kernel/system_object.h"
#include "host/services/file_service.h"
#include "host/services/object_manager.h"
#include "host/services/power_manager.h"
#include "host/services/service_manager.h"
#include "host/services/system_logger.h"

namespace platform {

// The first object of type T in `objects`, or nullptr.
template <typename T>
T* FindSystemObject(const SystemObjectList& objects) {
  for (const auto& object : objects) {
    if (auto* found = dynamic_cast<T*>(object.get())) return found;
  }
  return nullptr;
}

}  // namespace platform
