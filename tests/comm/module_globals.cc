// The channel test binary's module globals, in the module's order, and its
// entries: the stubs pass each message to the channel end's handler first, as
// a module's stubs do.

#include "comm/local_call.h"
#include "comm/pending_call.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "host/testing/fake_kernel.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"
#include "tests/comm/channel_object.h"

namespace {
// The unit allocator keeps its regions from one test to the next.
const bool keepRegions = [] {
  fake::FakeKernel::Get().KeepModuleRegionsAcrossReset(true);
  return true;
}();
}  // namespace

OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
ChannelObject channelObject;

OObject& ModuleObject() {
  return channelObject;
}

// A control message that came through the loop-back returns to its sender.
void ControlStub(void* message) {
  channelObject.controlResults.push_back(
      channelObject.subject->ControlHandler(message, channelObject.controlConsent));
  if (!IsLocalDelivery(message)) (void)kernel::ExitEntry();
}

void ReadyStub(void* message) {
  channelObject.readyResults.push_back(channelObject.subject->ReadyHandler(message));
  channelObject.readyEvents.push_back(ReadyInfo::FromMessage(0, message));
  (void)kernel::ExitEntry();
}

void ConnectStub(void* message) {
  channelObject.connectResults.push_back(
      channelObject.observer->ConnectHandler(message, channelObject.connectConsent));
  (void)kernel::ExitEntry();
}

void NotifyStub(void* message) {
  NotifyInfo info(0);
  channelObject.notifyResults.push_back(channelObject.observer->NotifyHandler(message, &info));
  if (channelObject.onNotify != nullptr) channelObject.onNotify(channelObject, info);
  channelObject.notifyEvents.push_back(info);
  (void)kernel::ExitEntry();
}

void (*scriptedEntry)(void* message) = nullptr;

void ScriptedStub(void* message) {
  if (scriptedEntry != nullptr) scriptedEntry(message);
}

EntryRow entryTable[] = {
    {0, InitStub},     {1, LaunchStub},
    {2, HaltStub},     {3, TeardownStub},
    {4, ControlStub},  {5, ReadyStub},
    {6, ConnectStub},  {7, NotifyStub},
    {9, ScriptedStub}, {kNoSelector, kernel::ModuleStart},
};
