// HelloReceiver: the receiving end of a channel of one's own. It prints each
// count the sender sends and, after the last, asks the robot to power off.

#include <cstdint>
#include <cstring>
#include <new>

#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object.h"
#include "framework/object_manager_proxy.h"
#include "framework/robot_api.h"
#include "framework/service_manager_proxy.h"
#include "framework/system_log.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "wire/channel_messages.h"
#include "wire/lifecycle_message.h"
#include "wire/robot_requests.h"

class HelloReceiver : public OObject {
 public:
  // The observer's entries, after the four lifecycle entries (0 to 3).
  static constexpr Selector kConnectSelector = 4;
  static constexpr Selector kNotifySelector = 5;
  static constexpr int32_t kLastCount = 5;

  // The observer and its service name, before the service manager joins channels.
  OStatus DoInit(const OLifecycleEvent& /*event*/) override {
    observer = new (std::nothrow) OObserver();
    if (observer == nullptr) return kernel::kErrorNoMemory;
    (void)observer->SetNotify(ServiceEntry{oid, kNotifySelector});
    (void)RegisterServiceEntry(ServiceEntry{oid, kConnectSelector}, "HelloReceiver.Count.O");
    return 0;
  }

  // The channel is joined: ask for the first count.
  OStatus DoLaunch(const OLifecycleEvent& /*event*/) override {
    if (observer == nullptr) return kernel::kErrorNoMemory;
    (void)observer->SendReady(ReadyOn);
    return 0;
  }

  OStatus DoHalt(const OLifecycleEvent& /*event*/) override {
    if (observer == nullptr) return kernel::kErrorNoMemory;
    (void)observer->SendReady(ReadyOff);
    return 0;
  }

  OStatus DoTeardown(const OLifecycleEvent& /*event*/) override { return 0; }

  // One unit from the sender; its bytes are the sender's, read but not kept.
  void Notify(const NotifyInfo& info) {
    const RCRegion* region = info.Region(0);
    if (region == nullptr || region->GetSize() < sizeof(int32_t)) return;
    int32_t count = 0;
    std::memcpy(&count, region->GetBase(), sizeof count);
    (void)SystemLog(kLogPlain, "HelloReceiver: received %d", count);
    if (count < kLastCount) {
      // Asks for the next count and hands this unit back to the sender.
      (void)observer->SendReady(ReadyOn);
      return;
    }
    (void)KINETA::SendPowerRequest(PowerRequest(robot_wire::kPowerCodeOff));
  }

  OObserver* observer = nullptr;
};

// The module's globals, in the order the libraries expect them built. The
// entries below skip the object's channel end when DoInit could not make it.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
HelloReceiver helloReceiver;

OObject& ModuleObject() {
  return helloReceiver;
}

namespace {

void ConnectStub(void* message) {
  if (helloReceiver.observer != nullptr) (void)helloReceiver.observer->ConnectHandler(message, 0);
  (void)kernel::ExitEntry();
}

void NotifyStub(void* message) {
  NotifyInfo info(0);
  if (helloReceiver.observer != nullptr &&
      helloReceiver.observer->NotifyHandler(message, &info) == 0) {
    helloReceiver.Notify(info);
  }
  (void)kernel::ExitEntry();
}

}  // namespace

EntryRow entryTable[] = {
    {lifecycle::kInitSelector, InitStub},            // 0: Init
    {lifecycle::kLaunchSelector, LaunchStub},        // 1: Launch
    {lifecycle::kHaltSelector, HaltStub},            // 2: Halt
    {lifecycle::kTeardownSelector, TeardownStub},    // 3: Teardown
    {HelloReceiver::kConnectSelector, ConnectStub},  // 4: the service manager joins
    {HelloReceiver::kNotifySelector, NotifyStub},    // 5: data arrived
    {kNoSelector, kernel::ModuleStart},              // the end, and the start routine
};
