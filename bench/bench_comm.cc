// One whole channel cycle through the fake kernel, both ends in this module:
// SetData of a region pointer, NotifyAll, the notification delivered and
// handled, SendReady, ReadyHandler. Printed beside the fake kernel's own cost of
// carrying the same two messages, and with the heap allocations the subject's
// kernel-free steps make (a counting global allocator). That the subject's
// NotifyAll allocates nothing either is shown by comm_steady_state_test, on a
// kernel that itself allocates nothing.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench/ratio_reporter.h"
#include "comm/local_call.h"
#include "comm/notify_info.h"
#include "comm/observer.h"
#include "comm/pending_call.h"
#include "comm/subject.h"
#include "framework/entry_table.h"
#include "framework/object_manager_proxy.h"
#include "framework/service_manager_proxy.h"
#include "host/testing/counting_allocator.h"
#include "host/testing/fake_kernel.h"
#include "kernel/kernel_calls.h"
#include "kernel/module_start.h"
#include "shm/rc_region.h"
#include "shm/shm_ptr.h"
#include "shm/shm_unit_allocator.h"
#include "wire/channel_messages.h"

// ---- module globals, in the module's order ----
OObjectManagerProxy objectManagerProxy;
OServiceManagerProxy serviceManagerProxy;
ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
PendingCallList pendingCalls;
OObject benchObject;

namespace {

OSubject* subject = nullptr;
OObserver* observer = nullptr;

void ControlStub(void* message) {
  (void)subject->ControlHandler(message, 0);
  if (!IsLocalDelivery(message)) (void)kernel::ExitEntry();
}

void ReadyStub(void* message) {
  counting_allocator::SetCounting(true);
  const OStatus status = subject->ReadyHandler(message);
  counting_allocator::SetCounting(false);
  benchmark::DoNotOptimize(status);
  (void)kernel::ExitEntry();
}

void ConnectStub(void* message) {
  (void)observer->ConnectHandler(message, 0);
  (void)kernel::ExitEntry();
}

void NotifyStub(void* message) {
  NotifyInfo info(0);
  (void)observer->NotifyHandler(message, &info);
  benchmark::DoNotOptimize(info.Data(0));
  (void)observer->SendReady(ReadyOn);
  (void)kernel::ExitEntry();
}

void EmptyStub(void*) {
  (void)kernel::ExitEntry();
}

}  // namespace

OObject& ModuleObject() {
  return benchObject;
}

EntryRow entryTable[] = {
    {0, InitStub},    {1, LaunchStub},
    {2, HaltStub},    {3, TeardownStub},
    {4, ControlStub}, {5, ReadyStub},
    {6, ConnectStub}, {7, NotifyStub},
    {9, EmptyStub},   {kNoSelector, kernel::ModuleStart},
};

namespace {

constexpr OID kSelf = 0x1234;
size_t cyclesCounted = 0;

// Both ends attached to each other through the loop-back; the observer ready.
struct Channel {
  Channel() {
    fake::FakeKernel& k = fake::FakeKernel::Get();
    k.KeepModuleRegionsAcrossReset(true);  // the unit allocator keeps its regions
    k.Reset();
    k.UseEntryTable(entryTable);
    subject = &subjectEnd;
    observer = &observerEnd;
    (void)subjectEnd.SetReadyEntry(ServiceEntry{kSelf, 5});
    (void)observerEnd.SetNotify(ServiceEntry{kSelf, 7});
    const OID manager = k.AddObject("OServiceManager");
    ConnectMessage connect{};
    connect.type = kConnectMessageType;
    connect.action = kConnectAction;
    connect.subject = WireEntry{kSelf, 4};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&connect);
    k.Deliver(6, fake::Bytes(bytes, bytes + 17), manager);
    (void)observerEnd.SendReady(ReadyOn);
    k.DeliverPending();
    command.Allocate(256);
  }
  ~Channel() {
    subject = nullptr;
    observer = nullptr;
  }
  OSubject subjectEnd;
  OObserver observerEnd;
  OShmPtr<char> command;
};

void BM_WholeCycle(benchmark::State& state) {
  Channel channel;
  fake::FakeKernel& k = fake::FakeKernel::Get();
  if (channel.subjectEnd.ReadyObserverCount() != 1) {
    state.SkipWithError("channel not connected");
    return;
  }
  counting_allocator::ResetCount();
  cyclesCounted = 0;
  for (auto _ : state) {
    counting_allocator::SetCounting(true);
    const OStatus set = channel.subjectEnd.SetData(channel.command.GetRegion());
    counting_allocator::SetCounting(false);
    const OStatus notified = channel.subjectEnd.NotifyAll();
    k.DeliverPending();  // the notify entry, then the ready entry
    benchmark::DoNotOptimize(set + notified);
    k.ClearCalls();
    ++cyclesCounted;
  }
  if (channel.command.GetRegion()->GetReferenceCount() != 1) {
    state.SkipWithError("the region did not come back");
  }
  state.counters["subject_allocs_per_cycle"] = benchmark::Counter(
      static_cast<double>(counting_allocator::Count()) / static_cast<double>(cyclesCounted));
}
BENCHMARK(BM_WholeCycle);

// The fake kernel alone carrying a 32-byte and a 24-byte message to entries that
// do nothing: the floor under one cycle.
void BM_KernelCarriesTwoMessages(benchmark::State& state) {
  fake::FakeKernel& k = fake::FakeKernel::Get();
  k.KeepModuleRegionsAcrossReset(true);
  k.Reset();
  k.UseEntryTable(entryTable);
  uint8_t notify[32] = {};
  uint8_t ready[24] = {};
  for (auto _ : state) {
    (void)kernel::Send(kSelf, 9, notify, sizeof notify);
    (void)kernel::Send(kSelf, 9, ready, sizeof ready);
    k.DeliverPending();
    k.ClearCalls();
  }
}
BENCHMARK(BM_KernelCarriesTwoMessages);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double cycle = reporter.Time("BM_WholeCycle");
  const double floor = reporter.Time("BM_KernelCarriesTwoMessages");
  std::printf("\nwhole cycle over the fake kernel carrying its two messages: %.2fx\n",
              floor > 0 ? cycle / floor : 0.0);
  std::printf("channel ends' share of a cycle: %.0f ns of %.0f ns\n", cycle - floor, cycle);
  std::printf("heap allocations in SetData and ReadyHandler: %zu over %zu cycles\n",
              counting_allocator::Count(), cyclesCounted);
  benchmark::Shutdown();
  return 0;
}
