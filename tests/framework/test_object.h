#pragma once
// The module object of the framework test binary: returns scripted statuses from
// its lifecycle operations and keeps what it was handed.

#include <cstdint>
#include <vector>

#include "framework/object.h"
#include "framework/service_entry.h"
#include "host/testing/fake_kernel.h"

struct SeenEvent {
  int32_t type;
  const void* data;
  int32_t size;
  std::vector<uint8_t> payload;  // the first bytes of the payload, copied
};

// What static initialisation looked like from inside the object's constructor.
struct ConstructionSnapshot {
  OID oid = 0;
  OID serviceManagerProxyOid = 0;
  ServiceEntry objectManagerEntry{0, 0};
  std::vector<fake::Slot> kernelCallsSoFar;
};

class TestObject : public OObject {
 public:
  TestObject();

  OStatus DoInit(const OLifecycleEvent& event) override { return Record("Init", event); }
  OStatus DoLaunch(const OLifecycleEvent& event) override { return Record("Launch", event); }
  OStatus DoHalt(const OLifecycleEvent& event) override { return Record("Halt", event); }
  OStatus DoTeardown(const OLifecycleEvent& event) override { return Record("Teardown", event); }

  void Forget() {
    operations.clear();
    events.clear();
    nextStatus = 0;
    callsDuringLastOperation = 0;
  }

  OStatus nextStatus = 0;
  std::vector<const char*> operations;
  std::vector<SeenEvent> events;
  size_t callsDuringLastOperation = 0;  // kernel calls already made when the operation ran
  ConstructionSnapshot atConstruction;

 private:
  OStatus Record(const char* operation, const OLifecycleEvent& event);
};

extern TestObject testObject;

// Channel rows of the test table (selectors 4 and 5).
void ChannelStubA(void* message);
void ChannelStubB(void* message);
