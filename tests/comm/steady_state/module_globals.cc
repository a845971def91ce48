// The steady-state test binary's module globals, in the module's order. Its one
// object holds nothing; the test drives both channel ends directly.

#include "comm/local_call.h"
#include "comm/pending_call.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"

OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
OObject steadyStateObject;

OObject& ModuleObject() {
  return steadyStateObject;
}

OSubject* steadySubject = nullptr;

// The subject's control entry, reached by the observer through the loop-back.
void ControlStub(void* message) {
  (void)steadySubject->ControlHandler(message, 0);
  if (!IsLocalDelivery(message)) (void)kernel::ExitEntry();
}

EntryRow entryTable[] = {
    {0, InitStub},     {1, LaunchStub},  {2, HaltStub},
    {3, TeardownStub}, {4, ControlStub}, {kNoSelector, kernel::ModuleStart},
};
