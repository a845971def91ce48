// Steady-state cost of the shared memory allocators against the general heap:
// units of one size from the module's unit allocator against malloc/free, and
// region handles from the pool against a heap object of the same size. Runs
// against the fake kernel, which also counts the kernel calls of the steady
// state.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/ratio_reporter.h"
#include "host/testing/fake_kernel.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"

ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;

namespace {

constexpr uint32_t kUnitBytes = 256;
size_t steadyKernelCalls = 0;

// The same six words as a handle, from the general heap.
struct HeapHandle {
  int32_t referenceCount;
  int32_t origin;
  uint32_t regionID;
  uint32_t offset;
  uint32_t size;
  void* base;
};
static_assert(sizeof(HeapHandle) == sizeof(RCRegion));

void BM_UnitAllocateFree(benchmark::State& state) {
  shmUnitAllocator.FreeUnit(shmUnitAllocator.AllocateUnit(kUnitBytes));  // the unit to reuse
  const size_t callsBefore = fake::FakeKernel::Get().Calls().size();
  for (auto _ : state) {
    ShmUnitHeader* unit = shmUnitAllocator.AllocateUnit(kUnitBytes);
    benchmark::DoNotOptimize(unit);
    shmUnitAllocator.FreeUnit(unit);
  }
  steadyKernelCalls = fake::FakeKernel::Get().Calls().size() - callsBefore;
  state.counters["kernel_calls"] = static_cast<double>(steadyKernelCalls);
}
BENCHMARK(BM_UnitAllocateFree);

void BM_MallocFree(benchmark::State& state) {
  for (auto _ : state) {
    void* block = std::malloc(kUnitBytes);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_MallocFree);

void BM_PoolHandleNewDelete(benchmark::State& state) {
  char bytes[16];
  for (auto _ : state) {
    RCRegion* region = new RCRegion(1, 0, bytes, sizeof bytes);
    benchmark::DoNotOptimize(region);
    delete region;
  }
}
BENCHMARK(BM_PoolHandleNewDelete);

void BM_HeapHandleNewDelete(benchmark::State& state) {
  char bytes[16];
  for (auto _ : state) {
    HeapHandle* handle = new HeapHandle{1, 2, 1, 0, sizeof bytes, bytes};
    benchmark::DoNotOptimize(handle);
    delete handle;
  }
}
BENCHMARK(BM_HeapHandleNewDelete);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // No goal: a unit lives in shared memory another process can map, which a
  // heap block cannot; the line says what that costs.
  std::printf(
      "\nunit allocator AllocateUnit/FreeUnit against malloc/free (%u bytes): %.2f ns against "
      "%.2f ns, %.2fx the time of malloc\n",
      kUnitBytes, reporter.Time("BM_UnitAllocateFree"), reporter.Time("BM_MallocFree"),
      reporter.Ratio("BM_UnitAllocateFree", "BM_MallocFree"));
  std::printf("heap new/delete over pool new/delete of a handle: %.2fx (goal: at least 2x)\n",
              reporter.Ratio("BM_HeapHandleNewDelete", "BM_PoolHandleNewDelete"));
  std::printf("kernel calls during steady-state unit reuse: %zu\n", steadyKernelCalls);
  benchmark::Shutdown();
  return 0;
}
