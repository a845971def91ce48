// The probe module's globals, in the order the module's start-up builds them,
// and its entry table.

#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "kernel/module_start.h"
#include "probe/channel_stubs.h"
#include "probe/joint_probe.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "wire/lifecycle_message.h"

// C++ constructs the globals of one source file in the order of their definitions and destroys
// them in reverse. jointProbe is therefore built last and destroyed first; moving a line changes
// both orders.
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
JointProbe jointProbe;

OObject& ModuleObject() {
  return jointProbe;
}

// The channel rows use the same JointProbe constants that CreateChannelEnds registers, so a
// message sent to a registered entry reaches the matching stub.
EntryRow entryTable[] = {
    {lifecycle::kInitSelector, InitStub},
    {lifecycle::kLaunchSelector, LaunchStub},
    {lifecycle::kHaltSelector, HaltStub},
    {lifecycle::kTeardownSelector, TeardownStub},
    {JointProbe::kControlSelector, ProbeControlStub},
    {JointProbe::kReadySelector, ProbeReadyStub},
    {JointProbe::kConnectSelector, ProbeConnectStub},
    {JointProbe::kNotifySelector, ProbeNotifyStub},
    {kNoSelector, kernel::ModuleStart},
};
