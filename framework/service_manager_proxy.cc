/*
 * Turns each service manager operation into one fixed-size request. The public methods first make
 * sure the service manager's ID is known, then fill a record and hand it to CallServiceManager
 * with the matching selector. That helper makes the kernel call and tells a failed call, which it
 * logs, from a status the service manager itself answered.
 */
#include "framework/service_manager_proxy.h"

#include <cstring>

#include "framework/status.h"
#include "framework/system_log.h"
#include "kernel/kernel_calls.h"
#include "wire/service_manager_records.h"
#include "wire/status_reply.h"

OServiceManagerProxy::OServiceManagerProxy() : oid(kNoObject) {}

OStatus OServiceManagerProxy::Lookup() {
  oid = FindSystemObject(kName);
  return oid != kNoObject ? framework::kOK : framework::kManagerNotFound;
}

OStatus OServiceManagerProxy::Connect() {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  const service_manager::ConnectRequest request;
  return CallServiceManager("OServiceManagerProxy::Connect()", service_manager::kConnectSelector,
                            &request, sizeof request);
}

OStatus OServiceManagerProxy::Disconnect() {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  // The record is the same type Connect sends; only the selector tells the two operations apart.
  const service_manager::ConnectRequest request;
  return CallServiceManager("OServiceManagerProxy::Disconnect()",
                            service_manager::kDisconnectSelector, &request, sizeof request);
}

OStatus OServiceManagerProxy::RegisterServiceEntry(const ServiceEntry& entry, const char* name) {
  // This check precedes the name check, so a missing name with no service manager registered gives
  // kManagerNotFound, not kBadServiceName.
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  service_manager::RegisterServiceEntryRequest request;
  if (name == nullptr) return framework::kBadServiceName;
  // The scan stops at the field's size, so a longer name is not read to its end. A 127-character
  // name gives 127 and leaves one zero byte as terminator; 128 characters fill the field and are
  // refused.
  const size_t length = strnlen(name, sizeof request.name);
  if (length == sizeof request.name) return framework::kBadServiceName;
  request.oid = entry.oid;
  request.selector = entry.selector;
  std::memcpy(request.name, name, length);  // the rest of the field stays zero
  return CallServiceManager("OServiceManagerProxy::RegisterServiceEntry()",
                            service_manager::kRegisterServiceEntrySelector, &request,
                            sizeof request);
}

OStatus OServiceManagerProxy::CleanUpServiceEntriesOf(OID target) {
  if (const OStatus found = EnsureFound(oid); found != framework::kOK) return found;
  service_manager::CleanUpServiceEntriesOfRequest request;
  // Two IDs are in play: `oid` addresses the service manager, `target` names the object whose
  // entries are dropped.
  request.oid = target;
  return CallServiceManager("OServiceManagerProxy::CleanUpServiceEntriesOf()",
                            service_manager::kCleanUpServiceEntriesOfSelector, &request,
                            sizeof request);
}

// Relies on the caller having run EnsureFound, as it uses `oid` unchecked. If the call succeeds
// but no status is written, the reply's preset comes back.
OStatus OServiceManagerProxy::CallServiceManager(const char* operation, Selector selector,
                                                 const void* request, size_t size) {
  StatusReply reply;
  const OStatus called = kernel::Call(oid, selector, request, size, &reply, sizeof reply);
  if (called != kernel::kOK) {
    (void)SystemLog(kLogError, "%s : %s %d", operation, "Call() error", called);
    return framework::kCallFailed;
  }
  return reply.status;
}
