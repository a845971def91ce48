// The module globals of the tuning object's tests, in the module's order.

#include "app/channel_stubs.h"
#include "app/limb_trainer.h"
#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"

// Objects in one source file are constructed from top to bottom and destroyed in reverse, so
// limbTrainer comes to life after the proxies, allocator, pool and call list above it and goes
// before them.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
LimbTrainer limbTrainer;

OObject& ModuleObject() {
  return limbTrainer;
}

// Selectors 0 to 7 each have a stub; the last row carries kNoSelector, so the start routine takes
// up no selector number.
EntryRow entryTable[] = {
    {0, InitStub},     {1, LaunchStub},  {2, HaltStub},
    {3, TeardownStub}, {4, ControlStub}, {5, ReadyStub},
    {6, ConnectStub},  {7, NotifyStub},  {kNoSelector, kernel::ModuleStart},
};
