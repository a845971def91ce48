/*
 * Appends one new instance of each service object to the caller's list, which owns them; objects
 * already there keep their place in front.
 */
#include "host/services/system_services.h"

#include <memory>

namespace platform {

void AddServiceObjects(SystemObjectList& objects) {
  objects.push_back(std::make_unique<ServiceManager>());
  objects.push_back(std::make_unique<ObjectManager>());
  objects.push_back(std::make_unique<PowerManager>());
  objects.push_back(std::make_unique<SystemLogger>());
  objects.push_back(std::make_unique<FileService>());
}

}  // namespace platform
