#pragma once
// OSystemObjectProxy: the base of the module's proxies to system objects (object
// manager, service manager, virtual robot, power manager). A proxy finds its
// system object's ID by name the first time an operation needs it and keeps it;
// a failed lookup is returned as a status, with nothing sent and nothing logged,
// and is tried again by the next operation.

#include "framework/status.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/kernel_types.h"

class OSystemObjectProxy {
 public:
  virtual ~OSystemObjectProxy() = default;

  // Asks the kernel for the system object's ID by name. 0 when found, the
  // class's not-found status otherwise (which also resets the proxy's IDs).
  [[nodiscard]] virtual OStatus Lookup() = 0;

 protected:
  OSystemObjectProxy() = default;
  OSystemObjectProxy(const OSystemObjectProxy&) = default;
  OSystemObjectProxy& operator=(const OSystemObjectProxy&) = default;

  // The lookup and caching rule every operation starts with: `target` is the ID
  // the operation is about to address. Found already: 0 at once; otherwise the
  // result of Lookup.
  [[nodiscard]] OStatus EnsureFound(OID target) {
    return target != kNoObject ? framework::kOK : Lookup();
  }

  // FindObjectByName; kNoObject when the kernel does not know `name`.
  [[nodiscard]] static OID FindSystemObject(const char* name) {
    OID found = kNoObject;
    if (kernel::FindObjectByName(name, &found) != kernel::kOK) return kNoObject;
    return found;
  }
};
