// A module whose one object observes a counter channel: it reports every value
// it receives, read from the region it mapped itself, prints it on the
// console, and asks for the next with a ready message that hands the region
// back. After the last value it asks the power manager to power off.

#include <cstring>

#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "tests/host/runtime/channel_stubs.h"
#include "tests/host/runtime/counter_channel.h"
#include "tests/host/runtime/counter_report.h"
#include "tests/host/runtime/power_off.h"
#include "wire/channel_messages.h"

namespace {

class CounterSink : public OObject {
 public:
  OStatus DoInit(const OLifecycleEvent&) override {
    observer = new OObserver();
    (void)observer->SetNotify(ServiceEntry{oid, 7});
    return RegisterServiceEntry(ServiceEntry{oid, 6}, counter::kObserverService);
  }

  // The service manager connected it between Init and Launch.
  OStatus DoLaunch(const OLifecycleEvent&) override { return observer->SendReady(ReadyOn); }

  void Notify(const NotifyInfo& info) {
    for (int32_t i = 0; i < info.GetItemCount(); ++i) {
      const void* data = info.Data(i);
      RCRegion* region = info.Region(i);
      uint32_t value = 0;
      if (data != nullptr) std::memcpy(&value, data, sizeof value);
      counter::Report(counter::kReceived, value, region == nullptr ? 0 : region->GetRegionID(),
                      region == nullptr ? 0 : region->GetOffset());
      kernel::ConsolePrintf("received %u\n", value);
      // On kineta the run ends with the last value.
      if (value == counter::kValues) test_module::PowerOff();
    }
    (void)observer->SendReady(ReadyOn);
  }

  OObserver* observer = nullptr;
};

}  // namespace

OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
CounterSink counterSink;

OObject& ModuleObject() {
  return counterSink;
}

EntryRow entryTable[] = {
    {0, InitStub},
    {1, LaunchStub},
    {2, HaltStub},
    {3, TeardownStub},
    {6, channel_stubs::Connect<counterSink>},
    {7, channel_stubs::Notify<counterSink>},
    {kNoSelector, kernel::ModuleStart},
};
