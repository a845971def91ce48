// The module globals of this test binary, in the module's order.

#include "host/testing/fake_kernel.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"

namespace {
// The unit allocator keeps its regions from one test to the next.
const bool keepRegions = [] {
  fake::FakeKernel::Get().KeepModuleRegionsAcrossReset(true);
  return true;
}();
}  // namespace

ShmUnitAllocator shmUnitAllocator;
StackAllocator<RCRegion, 20> rcRegionPool;
