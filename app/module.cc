// The tuning module's globals, in the order the module's start-up builds them,
// and its entry table.

#include "app/channel_stubs.h"
#include "app/limb_trainer.h"
#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "wire/lifecycle_message.h"

OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
// Objects in one unit are constructed from top to bottom, so the proxies, allocators and pending
// list above already exist when this constructor runs. Keep it last.
LimbTrainer limbTrainer;

OObject& ModuleObject() {
  return limbTrainer;
}

// The channel selectors must be the ones CreateChannelEnds hands out: control and connect through
// the service registration, ready and notify through the channel ends themselves.
EntryRow entryTable[] = {
    {lifecycle::kInitSelector, InitStub},         {lifecycle::kLaunchSelector, LaunchStub},
    {lifecycle::kHaltSelector, HaltStub},         {lifecycle::kTeardownSelector, TeardownStub},
    {LimbTrainer::kControlSelector, ControlStub}, {LimbTrainer::kReadySelector, ReadyStub},
    {LimbTrainer::kConnectSelector, ConnectStub}, {LimbTrainer::kNotifySelector, NotifyStub},
    {kNoSelector, kernel::ModuleStart},
};
