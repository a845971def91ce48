// HelloSender: the sending end of a channel of one's own. Each time the
// receiver says it is ready for more, it sends the next count, 1 to 5, as one
// unit of shared memory.

#include <cstdint>
#include <new>

#include "comm/pending_call.h"
#include "comm/ready_info.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/object.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "wire/lifecycle_message.h"

class HelloSender : public OObject {
 public:
  // The subject's entries, after the four lifecycle entries (0 to 3).
  static constexpr Selector kControlSelector = 4;
  static constexpr Selector kReadySelector = 5;
  static constexpr int32_t kLastCount = 5;

  // The subject and its service name, before the service manager joins channels.
  OStatus DoInit(const OLifecycleEvent& /*event*/) override {
    subject = new (std::nothrow) OSubject();
    if (subject == nullptr) return kernel::kErrorNoMemory;
    (void)subject->SetReadyEntry(ServiceEntry{oid, kReadySelector});
    (void)RegisterServiceEntry(ServiceEntry{oid, kControlSelector}, "HelloSender.Count.S");
    return 0;
  }

  // Nothing to start: the receiver's first ready message asks for the first count.
  OStatus DoLaunch(const OLifecycleEvent& /*event*/) override { return 0; }

  // Counts queued and not yet sent are dropped.
  OStatus DoHalt(const OLifecycleEvent& /*event*/) override {
    if (subject == nullptr) return kernel::kErrorNoMemory;
    (void)subject->DropPending();
    return 0;
  }

  OStatus DoTeardown(const OLifecycleEvent& /*event*/) override { return 0; }

  // After the subject's ReadyHandler: the receiver wants more, or not.
  void Ready(const ReadyInfo& info) {
    if (!info.IsReadyOn() || count == kLastCount) return;
    ++count;
    // Copied into a unit of this module's shared memory; the receiver's ready
    // message gives the unit back.
    (void)subject->SetData(&count, sizeof count);
    (void)subject->NotifyAll();
  }

  OSubject* subject = nullptr;

 private:
  int32_t count = 0;
};

// The module's globals, in the order the libraries expect them built. The
// entries below skip the object's channel end when DoInit could not make it.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
HelloSender helloSender;

OObject& ModuleObject() {
  return helloSender;
}

namespace {

// The receiver lives in another module, so a control message always comes
// through the kernel and the entry ends here.
void ControlStub(void* message) {
  if (helloSender.subject != nullptr) (void)helloSender.subject->ControlHandler(message, 0);
  (void)kernel::ExitEntry();
}

void ReadyStub(void* message) {
  if (helloSender.subject != nullptr) {
    (void)helloSender.subject->ReadyHandler(message);
    helloSender.Ready(ReadyInfo::FromMessage(0, message));
  }
  (void)kernel::ExitEntry();
}

}  // namespace

EntryRow entryTable[] = {
    {lifecycle::kInitSelector, InitStub},          // 0: Init
    {lifecycle::kLaunchSelector, LaunchStub},      // 1: Launch
    {lifecycle::kHaltSelector, HaltStub},          // 2: Halt
    {lifecycle::kTeardownSelector, TeardownStub},  // 3: Teardown
    {HelloSender::kControlSelector, ControlStub},  // 4: an observer attaches
    {HelloSender::kReadySelector, ReadyStub},      // 5: an observer is ready
    {kNoSelector, kernel::ModuleStart},            // the end, and the start routine
};
