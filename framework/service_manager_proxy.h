#pragma once
// OServiceManagerProxy: the module's way to the service manager ("OServiceManager"),
// which registers objects' channel entries under service names and connects them.
// Each operation is one Call with a fixed request record and an 8-byte status
// reply preset to {2, 1}. A failed Call is logged (one line at level 1) and gives
// 2; the service manager's own status is returned unchanged and not logged.

#include <cstddef>

#include "framework/service_entry.h"
#include "framework/system_object_proxy.h"
#include "kernel/kernel_types.h"

class OServiceManagerProxy : public OSystemObjectProxy {
 public:
  static constexpr const char* kName = "OServiceManager";

  OServiceManagerProxy();

  // 0 when found; framework::kManagerNotFound (oid back to -1) otherwise.
  [[nodiscard]] OStatus Lookup() override;

  [[nodiscard]] OStatus Connect();
  [[nodiscard]] OStatus Disconnect();
  // `name`: at most 127 characters. A longer (or missing) name is refused with
  // framework::kBadServiceName and nothing is sent: a cut name would register
  // a different service without anyone noticing.
  [[nodiscard]] OStatus RegisterServiceEntry(const ServiceEntry& entry, const char* name);
  // Drops every service entry registered under `target`.
  [[nodiscard]] OStatus CleanUpServiceEntriesOf(OID target);

  // The service manager's ID; kNoObject until found.
  OID oid;

 private:
  // Presets the reply, calls, logs a kernel failure under `operation`.
  [[nodiscard]] OStatus CallServiceManager(const char* operation, Selector selector,
                                           const void* request, size_t size);
};

// The module's proxy, defined in the module's globals unit.
extern OServiceManagerProxy serviceManagerProxy;
