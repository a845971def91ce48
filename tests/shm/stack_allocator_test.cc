/*
 * Checks a 20-slot pool of RCRegion objects: slots are handed out last in, first out, and
 * destroying the pool returns the shared memory units its slots still hold. Allocate yields raw
 * storage for placement new, and an object's destructor runs before its slot goes back through
 * Deallocate. The units come from the module-wide shmUnitAllocator, whose released list shows how
 * often each was given back.
 */
#include "shm/stack_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "host/testing/fake_kernel.h"
#include "shm/rc_region.h"
#include "shm/shm_unit_allocator.h"

namespace {

using Pool = StackAllocator<RCRegion, 20>;

size_t TimesGivenBack(const ShmUnitHeader* unit) {
  const auto& released = shmUnitAllocator.ReleasedUnits();
  return static_cast<size_t>(std::count(released.begin(), released.end(), unit));
}

// A region's base lies just behind the 16-byte unit header, so stepping back 16 bytes finds the
// header.
ShmUnitHeader* HeaderOf(const RCRegion* region) {
  return reinterpret_cast<ShmUnitHeader*>(static_cast<char*>(region->GetBase()) - 16);
}

// The module's pool is shared by the whole binary; these tests build their own.
class StackAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::FakeKernel::Get().Reset(); }
};

TEST_F(StackAllocatorTest, FreshPoolHandsOutSlot19FirstThenSlot18) {
  Pool pool;
  EXPECT_EQ(pool.IdleCount(), 20u);
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(pool.Slot(i)->GetOrigin(), RCRegion::kOriginIdle);
  }
  void* first = pool.Allocate();
  void* second = pool.Allocate();
  EXPECT_EQ(first, pool.Slot(19));
  EXPECT_EQ(second, pool.Slot(18));
  pool.Deallocate(second);
  pool.Deallocate(first);
  // Slot 19 was given back last, so it is on top again.
  EXPECT_EQ(pool.Allocate(), pool.Slot(19));
  pool.Deallocate(const_cast<RCRegion*>(pool.Slot(19)));
}

TEST_F(StackAllocatorTest, EmptyPoolHandsOutNothingAndOwnsOnlyItsSlots) {
  Pool pool;
  for (int i = 0; i < 20; ++i) ASSERT_NE(pool.Allocate(), nullptr);
  EXPECT_EQ(pool.Allocate(), nullptr);
  RCRegion outside;
  EXPECT_FALSE(pool.Owns(&outside));
  EXPECT_TRUE(pool.Owns(pool.Slot(0)));
  EXPECT_TRUE(pool.Owns(pool.Slot(19)));
  // One past slot 19 is the end of the storage and must not count as owned.
  EXPECT_FALSE(pool.Owns(pool.Slot(19) + 1));
  // Slots go back from 0 up to 19 here, so the pool does not depend on returns mirroring the order
  // of allocation.
  for (int32_t i = 0; i < 20; ++i) pool.Deallocate(const_cast<RCRegion*>(pool.Slot(i)));
  EXPECT_EQ(pool.IdleCount(), 20u);
}

TEST_F(StackAllocatorTest, DestroyingThePoolGivesBackOnlyUnitsStillHeld) {
  ShmUnitHeader* returned = nullptr;
  ShmUnitHeader* held = nullptr;
  {
    Pool pool;
    RCRegion* used = ::new (pool.Allocate()) RCRegion(40);
    returned = HeaderOf(used);
    used->~RCRegion();
    pool.Deallocate(used);
    ASSERT_EQ(TimesGivenBack(returned), 1u);

    // The much larger size keeps this region from reusing the 40-byte unit just released, so the
    // two headers are distinct.
    RCRegion* live = ::new (pool.Allocate()) RCRegion(4000);
    held = HeaderOf(live);
    ASSERT_EQ(TimesGivenBack(held), 0u);
  }
  // Still one: tearing down the pool must not release again a unit whose object was already
  // destroyed.
  EXPECT_EQ(TimesGivenBack(returned), 1u);
  EXPECT_EQ(TimesGivenBack(held), 1u);
}

}  // namespace
