// The module globals of the probe object's tests, in the module's order.

#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/module_start.h"
#include "probe/channel_stubs.h"
#include "probe/joint_probe.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"

// Defines the objects the probe shares and the table that routes selectors 0 to 7 to its stubs,
// with kernel::ModuleStart in the terminator row. Objects in one source file are constructed from
// top to bottom, so the proxies, allocators and pending calls exist before jointProbe, which
// ModuleObject hands out.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
JointProbe jointProbe;

OObject& ModuleObject() {
  return jointProbe;
}

EntryRow entryTable[] = {
    {0, InitStub},         {1, LaunchStub},       {2, HaltStub},
    {3, TeardownStub},     {4, ProbeControlStub}, {5, ProbeReadyStub},
    {6, ProbeConnectStub}, {7, ProbeNotifyStub},  {kNoSelector, kernel::ModuleStart},
};
