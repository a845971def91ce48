// The framework test binary's module globals, in the module's order:
// proxies, then the module's object, then the entry table.
#include <algorithm>
#include <cstring>

#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "tests/framework/test_object.h"

// Runs during static initialisation, before main, and notes what the object could see then. The
// values depend on the order of the definitions below.
TestObject::TestObject() {
  atConstruction.oid = oid;
  atConstruction.serviceManagerProxyOid = serviceManagerProxy.oid;
  atConstruction.objectManagerEntry = objectManagerProxy.entry;
  for (const auto& call : fake::FakeKernel::Get().Calls()) {
    atConstruction.kernelCallsSoFar.push_back(call.slot);
  }
}

// Keeps the event's full size but copies at most 16 bytes of its payload; a null payload gives an
// empty copy.
OStatus TestObject::Record(const char* operation, const OLifecycleEvent& event) {
  operations.push_back(operation);
  const auto* bytes = static_cast<const uint8_t*>(event.Data());
  const size_t copied = bytes == nullptr ? 0 : std::min<size_t>(16, event.DataSize());
  events.push_back(
      {event.Type(), event.Data(), event.DataSize(), std::vector<uint8_t>(bytes, bytes + copied)});
  // Counted before the operation returns, so kernel calls made after it, such as the reply, are
  // not included.
  callsDuringLastOperation = fake::FakeKernel::Get().Calls().size();
  return nextStatus;
}

void ChannelStubA(void*) {
  (void)kernel::ExitEntry();
}
void ChannelStubB(void*) {
  (void)kernel::ExitEntry();
}

// Objects in one source file are constructed in the order they are defined, so the proxies must
// stay above testObject, whose constructor reads them.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
TestObject testObject;
EntryRow entryTable[] = {
    {0, InitStub},
    {1, LaunchStub},
    {2, HaltStub},
    {3, TeardownStub},
    {4, ChannelStubA},
    {5, ChannelStubB},
    {-1, kernel::ModuleStart},
};

OObject& ModuleObject() {
  return testObject;
}
