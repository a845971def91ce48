// The connection table comes from a file the operator names. Any text either
// parses into pairs of two non-empty names without blanks or comment signs,
// at most one of them a pattern, or is refused with a line that names the
// file. Patterns stand only for registered names.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/services/connection_table.h"

namespace {

bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of(" \t\r\n\v\f#") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::ConnectionTable table;
  std::string error;
  if (!platform::ConnectionTable::Parse(text, "fuzz.conf", &table, &error)) {
    if (error.find("fuzz.conf") == std::string::npos) std::abort();
    return 0;
  }
  for (const platform::ConnectionPair& pair : table.Pairs()) {
    if (!IsPlainName(pair.subject) || !IsPlainName(pair.observer)) std::abort();
    if (platform::ConnectionTable::IsPattern(pair.subject) &&
        platform::ConnectionTable::IsPattern(pair.observer)) {
      std::abort();
    }
  }
  platform::ServiceRegistry registry;
  for (const char* name : {"A.Sensor.O", "B.Sensor.O", "A.Effector.S", "OVirtualRobot.Sensor.S"}) {
    if (registry.Register(name, {1, 4}) != 0) std::abort();
  }
  for (const platform::ConnectionPair& pair : table.PairsFor(registry)) {
    if (platform::ConnectionTable::IsPattern(pair.subject) ||
        platform::ConnectionTable::IsPattern(pair.observer)) {
      std::abort();
    }
  }
  return 0;
}
