// The storage path parser takes names straight from a module's open and
// attributes requests. Whatever it accepts must stay under the medium's root:
// no component is "..", ".", empty or carries a slash, and the plain form
// parses back to the same components.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/services/file_service_errors.h"
#include "host/services/medium_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  platform::MediumPath path;
  if (platform::MediumPath::Parse(name, &path) != platform::kFileOK) return 0;
  for (const std::string& component : path.Components()) {
    if (component.empty() || component == "." || component == ".." ||
        component.find('/') != std::string::npos || component.find('\0') != std::string::npos) {
      std::abort();
    }
  }
  platform::MediumPath again;
  if (platform::MediumPath::Parse(path.RobotPath(), &again) != platform::kFileOK) std::abort();
  if (again.Components() != path.Components()) std::abort();
  return 0;
}
