#pragma once
// OObject: the base of a module's one object. It knows its own ID from
// construction on, answers each of the four lifecycle messages (Init, Launch,
// Halt, Teardown) with one 8-byte status reply {2, status}, and forwards service
// registration to the module's service manager proxy.
//
// The kernel never calls these methods: the lifecycle stubs of the entry table
// (framework/entry_table.h) do, on the module's object.

#include "framework/lifecycle_event.h"
#include "framework/service_entry.h"
#include "kernel/kernel_types.h"

class OObject {
 public:
  // oid = -1, then GetMyObjectID into it (its status is not looked at: a module
  // the kernel does not know has no use for an ID anyway).
  OObject();
  virtual ~OObject();

  OObject(const OObject&) = delete;
  OObject& operator=(const OObject&) = delete;

  // The lifecycle operations of the derived object. The base does nothing.
  [[nodiscard]] virtual OStatus DoInit(const OLifecycleEvent& event);
  [[nodiscard]] virtual OStatus DoLaunch(const OLifecycleEvent& event);
  [[nodiscard]] virtual OStatus DoHalt(const OLifecycleEvent& event);
  [[nodiscard]] virtual OStatus DoTeardown(const OLifecycleEvent& event);

  // Run the Do operation, then Reply {2, its status} to the kernel.
  void Init(const OLifecycleEvent& event);
  void Launch(const OLifecycleEvent& event);
  void Halt(const OLifecycleEvent& event);
  // Also removes every service entry of this object from the service manager,
  // whatever DoTeardown returned; the reply carries DoTeardown's status.
  void Teardown(const OLifecycleEvent& event);

  // Registers `entry` under `name` with the service manager (serviceManagerProxy).
  [[nodiscard]] OStatus RegisterServiceEntry(const ServiceEntry& entry, const char* name);

  // The object's own ID; kNoObject if the kernel did not give one. Set once by
  // the constructor and never changed.
  OID oid;

 private:
  static void ReplyStatus(OStatus status);
};
