/*
 * Runs the shared part of an object's lifecycle. Each public step calls its overridable Do
 * operation and passes the result to ReplyStatus, so a derived object supplies only the work and
 * never replies itself. The oid obtained at construction is what Teardown uses to name the object
 * whose service entries go.
 */
#include "framework/object.h"

#include "framework/service_manager_proxy.h"
#include "kernel/kernel_calls.h"
#include "wire/status_reply.h"

OObject::OObject() : oid(kNoObject) {
  (void)kernel::GetMyObjectID(&oid);
}

OObject::~OObject() = default;

OStatus OObject::DoInit(const OLifecycleEvent&) {
  return framework::kOK;
}
OStatus OObject::DoLaunch(const OLifecycleEvent&) {
  return framework::kOK;
}
OStatus OObject::DoHalt(const OLifecycleEvent&) {
  return framework::kOK;
}
OStatus OObject::DoTeardown(const OLifecycleEvent&) {
  return framework::kOK;
}

void OObject::Init(const OLifecycleEvent& event) {
  ReplyStatus(DoInit(event));
}

void OObject::Launch(const OLifecycleEvent& event) {
  ReplyStatus(DoLaunch(event));
}

void OObject::Halt(const OLifecycleEvent& event) {
  ReplyStatus(DoHalt(event));
}

void OObject::Teardown(const OLifecycleEvent& event) {
  // The status is held back so that the reply leaves last, after the request to drop the service
  // entries.
  const OStatus status = DoTeardown(event);
  // The proxy logs its own failures; the kernel hears DoTeardown's status.
  (void)serviceManagerProxy.CleanUpServiceEntriesOf(oid);
  ReplyStatus(status);
}

OStatus OObject::RegisterServiceEntry(const ServiceEntry& entry, const char* name) {
  return serviceManagerProxy.RegisterServiceEntry(entry, name);
}

void OObject::ReplyStatus(OStatus status) {
  const StatusReply reply{StatusReply::kType, status};
  (void)kernel::Reply(&reply, sizeof reply);
}
