#pragma once
// OObjectManagerProxy: the module's proxy to the object manager ("OObjectManager").
// The module constructs it and looks it up, nothing more.

#include "framework/service_entry.h"
#include "framework/system_object_proxy.h"
#include "kernel/kernel_types.h"

class OObjectManagerProxy : public OSystemObjectProxy {
 public:
  static constexpr const char* kName = "OObjectManager";
  static constexpr Selector kEntrySelector = 4;

  OObjectManagerProxy();

  // Found: entry = {ID, 4}, 0. Not found: entry = {-1, -1},
  // framework::kManagerNotFound.
  [[nodiscard]] OStatus Lookup() override;

  ServiceEntry entry;
};

// The module's proxy, defined in the module's globals unit.
extern OObjectManagerProxy objectManagerProxy;
