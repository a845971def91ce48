// Hello: a kineta module. Its one object opens a joint, listens to the robot's
// sensor channel, prints the joint's angle every half second for two seconds
// and then asks the robot to power off.

#include <cstdint>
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
#include "wire/vector_records.h"

namespace {

// The robot's sensor channel is joined to every observer registered under a
// name ending in ".Sensor.OSensorFrameVectorData.O".
constexpr const char* kSensorService = "Hello.Sensor.OSensorFrameVectorData.O";
constexpr const char* kJointLocator = "PRM:/r4/c1-Joint2:41";  // RFLEG_J1
constexpr int64_t kFrameMicros = 8000;                         // one sensor frame
constexpr int64_t kPrintEveryMicros = 500000;
constexpr int64_t kRunMicros = 2000000;
constexpr int32_t kLogInfo = 2;  // a log line on stderr, after the sender's ID
constexpr double kPi = 3.141592653589793;

}  // namespace

class HelloModule : public OObject {
 public:
  // The observer's entries, after the four lifecycle entries (0 to 3).
  static constexpr Selector kConnectSelector = 4;
  static constexpr Selector kNotifySelector = 5;

  // Before the channels are joined: the observer and its service name, the joint.
  OStatus DoInit(const OLifecycleEvent& /*event*/) override {
    observer = new (std::nothrow) OObserver();
    if (observer == nullptr) return kernel::kErrorNoMemory;
    (void)observer->SetNotify(ServiceEntry{oid, kNotifySelector});
    (void)RegisterServiceEntry(ServiceEntry{oid, kConnectSelector}, kSensorService);
    (void)KINETA::OpenPrimitive(kJointLocator, &joint);
    return 0;
  }

  // The channels are joined: ask for the first sensor vector.
  OStatus DoLaunch(const OLifecycleEvent& /*event*/) override {
    if (observer == nullptr) return kernel::kErrorNoMemory;
    (void)SystemLog(kLogInfo, "Hello: launched; RFLEG_J1 every 0.5 s for 2 s");
    (void)observer->SendReady(ReadyOn);
    return 0;
  }

  OStatus DoHalt(const OLifecycleEvent& /*event*/) override {
    if (observer == nullptr) return kernel::kErrorNoMemory;
    (void)observer->SendReady(ReadyOff);
    return 0;
  }

  // OObject's Teardown removes the service entry after this.
  OStatus DoTeardown(const OLifecycleEvent& /*event*/) override { return 0; }

  // One sensor vector: 4 frames (32 ms) of every joint.
  void Notify(const NotifyInfo& info) {
    const RCRegion* region = info.Region(0);
    if (region == nullptr || region->GetSize() < sizeof(OSensorFrameVectorData)) return;
    const auto* vector = static_cast<const OSensorFrameVectorData*>(region->GetBase());
    for (uint32_t slot = 0;; ++slot) {
      const SlotInfo* slotInfo = vector->GetInfo(slot, region->GetSize());
      if (slotInfo == nullptr) break;
      if (slotInfo->primitive != joint) continue;
      const JointReading* frames = vector->GetFrames(slot, slotInfo->frameCount, region->GetSize());
      if (frames != nullptr) Show(frames, slotInfo->frameCount);
      break;
    }
    if (micros <= kRunMicros) {
      (void)observer->SendReady(ReadyOn);
      return;
    }
    // As the tuning tool does on its last "n": the robot powers off and kineta ends.
    (void)KINETA::SendPowerRequest(PowerRequest(robot_wire::kPowerCodeOff));
  }

  OObserver* observer = nullptr;

 private:
  void Show(const JointReading* frames, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k, micros += kFrameMicros) {
      if (micros < nextPrint || micros > kRunMicros) continue;
      const double degrees = frames[k].angle / 1e6 * 180.0 / kPi;
      (void)SystemLog(kLogPlain, "%5.3f s  RFLEG_J1 %7.2f deg", static_cast<double>(micros) / 1e6,
                      degrees);
      nextPrint += kPrintEveryMicros;
    }
  }

  PrimitiveRef joint = kNoPrimitive;
  int64_t micros = 0;  // time of the next frame, counted from the first one
  int64_t nextPrint = 0;
};

// The module's globals, in the order the libraries expect them built. The
// entries below skip the object's channel end when DoInit could not make it.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
HelloModule helloModule;

OObject& ModuleObject() {
  return helloModule;
}

namespace {

void ConnectStub(void* message) {
  if (helloModule.observer != nullptr) (void)helloModule.observer->ConnectHandler(message, 0);
  (void)kernel::ExitEntry();
}

void NotifyStub(void* message) {
  NotifyInfo info(0);
  if (helloModule.observer != nullptr && helloModule.observer->NotifyHandler(message, &info) == 0) {
    helloModule.Notify(info);
  }
  (void)kernel::ExitEntry();
}

}  // namespace

EntryRow entryTable[] = {
    {lifecycle::kInitSelector, InitStub},          // 0: Init
    {lifecycle::kLaunchSelector, LaunchStub},      // 1: Launch
    {lifecycle::kHaltSelector, HaltStub},          // 2: Halt
    {lifecycle::kTeardownSelector, TeardownStub},  // 3: Teardown
    {HelloModule::kConnectSelector, ConnectStub},  // 4: the service manager joins
    {HelloModule::kNotifySelector, NotifyStub},    // 5: data arrived
    {kNoSelector, kernel::ModuleStart},            // the end, and the start routine
};
