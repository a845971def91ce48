#pragma once
// The system objects that live inside the kineta process, beside the virtual
// robot. How the kernel core uses them:
//
//   platform::ConnectionTable table = platform::ConnectionTable::BuiltIn();
//   // --connect FILE replaces it:
//   //   std::string error;
//   //   if (!platform::ConnectionTable::Load(path, &table, &error)) { report error; exit 2; }
//   platform::SystemServices services(std::move(table));
//   for (platform::SystemObject* object : services.Objects()) {
//     register `object` under object->Name(), then object->Start(port, oid);
//   }
//   ... after every module's Init has answered:
//   services.serviceManager.ConnectAll([&] { send Launch to each module; });
//   ... when a module tears down or dies, for every system object:
//   object->OnObjectGone(oid);
//
// The virtual robot finds the motor power in services.powerManager.MotorPowerOn()
// and registers its two channel ends (robot_service_names.h) either with
// services.serviceManager.RegisterService(name, its OID, selector) or by
// sending the 140-byte registration record to "OServiceManager", selector 4.
//
// services.fileService.onFileClosed is where the journal of runs hooks in.

#include <array>

#include "platform/services/connection_table.h"
#include "platform/services/file_service.h"
#include "platform/services/object_manager.h"
#include "platform/services/power_manager.h"
#include "platform/services/service_manager.h"
#include "platform/services/system_logger.h"

namespace platform {

struct SystemServices {
  explicit SystemServices(ConnectionTable table = ConnectionTable::BuiltIn())
      : serviceManager(std::move(table)) {}

  // In the order they are started.
  std::array<SystemObject*, 5> Objects() {
    return {&serviceManager, &objectManager, &powerManager, &systemLogger, &fileService};
  }

  ServiceManager serviceManager;
  ObjectManager objectManager;
  PowerManager powerManager;
  SystemLogger systemLogger;
  FileService fileService;
};

}  // namespace platform
