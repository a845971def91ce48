// A module whose one object is the subject of a counter channel: each time its
// observer is ready it sends the next value, in whichever of its two regions
// nobody else holds any more. Without ready messages handing regions back it
// could send only two values.

#include <cstring>

#include "comm/pending_call.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/object.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "tests/host/runtime/channel_stubs.h"
#include "tests/host/runtime/counter_channel.h"
#include "tests/host/runtime/counter_report.h"

namespace {

class CounterSource : public OObject {
 public:
  OStatus DoInit(const OLifecycleEvent&) override {
    subject = new OSubject();
    (void)subject->SetReadyEntry(ServiceEntry{oid, 5});
    for (RCRegion*& region : regions) region = new RCRegion(sizeof(uint32_t));
    return RegisterServiceEntry(ServiceEntry{oid, 4}, counter::kSubjectService);
  }

  void Ready() {
    if (subject->ReadyObserverCount() == 0 || sent == counter::kValues) return;
    // Take turns, so each region must come back before its next use.
    RCRegion* free = nullptr;
    for (uint32_t i = 0; i < counter::kRegions && free == nullptr; ++i) {
      RCRegion* region = regions[(sent + i) % counter::kRegions];
      if (region->GetReferenceCount() == 1) free = region;
    }
    if (free == nullptr) {
      counter::Report(counter::kNoFreeRegion, sent, 0, 0);
      return;
    }
    ++sent;
    std::memcpy(free->GetBase(), &sent, sizeof sent);
    (void)subject->SetData(free);
    const OStatus status = subject->NotifyAll();
    counter::Report(counter::kSent, sent, free->GetRegionID(), free->GetOffset(), status);
  }

  OSubject* subject = nullptr;
  RCRegion* regions[counter::kRegions] = {};
  uint32_t sent = 0;
};

}  // namespace

OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
CounterSource counterSource;

OObject& ModuleObject() {
  return counterSource;
}

EntryRow entryTable[] = {
    {0, InitStub},
    {1, LaunchStub},
    {2, HaltStub},
    {3, TeardownStub},
    {4, channel_stubs::Control<counterSource>},
    {5, channel_stubs::Ready<counterSource>},
    {kNoSelector, kernel::ModuleStart},
};
