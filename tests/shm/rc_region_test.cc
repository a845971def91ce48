/*
 * Follows a reference-counted handle from its creation to its last DecRef, both for the handle
 * object, which lives in a pool of 20 slots or on the heap, and for the memory it describes. A
 * handle made from a bytecount holds a unit of the allocator and gives it back at the end; one
 * made over a given address leaves that memory alone. Pool and allocator are globals that outlast
 * a test, so each test must drop its references and compare released units with a count taken
 * beforehand.
 */
#include "shm/rc_region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/testing/fake_kernel.h"
#include "shm/shm_unit_allocator.h"

namespace {

using fake::FakeKernel;
using fake::Slot;

ShmUnitHeader* HeaderOf(const RCRegion& region) {
  // The base of an allocated unit lies 16 bytes behind the start of its header. This holds only
  // for handles that allocated their unit; on a mapped or null base the result would point at no
  // header.
  return reinterpret_cast<ShmUnitHeader*>(static_cast<char*>(region.GetBase()) - 16);
}

bool WasGivenBack(const ShmUnitHeader* unit) {
  // Compares addresses and does not read through the pointer, so it can be asked after the handle
  // is gone.
  const auto& released = shmUnitAllocator.ReleasedUnits();
  return std::find(released.begin(), released.end(), unit) != released.end();
}

// Every test returns what it takes, so the module's pool starts each one idle.
class RCRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel.Reset();
    ASSERT_EQ(rcRegionPool.IdleCount(), 20u);
  }
  void TearDown() override { EXPECT_EQ(rcRegionPool.IdleCount(), 20u); }

  FakeKernel& kernel = FakeKernel::Get();
};

TEST_F(RCRegionTest, DefaultHandleIsAnIdleSlotHoldingNothing) {
  // Built as a local and not with new, so it takes no slot from the pool. Its count is 0, where
  // the other constructors start at 1, so no DecRef is due.
  const RCRegion idle;
  EXPECT_EQ(idle.GetReferenceCount(), 0);
  EXPECT_EQ(idle.GetOrigin(), RCRegion::kOriginIdle);
  EXPECT_EQ(idle.GetRegionID(), 0u);
  EXPECT_EQ(idle.GetOffset(), 0u);
  EXPECT_EQ(idle.GetSize(), 0u);
  EXPECT_EQ(idle.GetBase(), nullptr);
}

TEST_F(RCRegionTest, HandleOfABytecountHoldsANewUnitBehindItsHeader) {
  RCRegion* region = new RCRegion(100);
  ASSERT_NE(region, nullptr);
  ASSERT_NE(region->GetBase(), nullptr);
  const ShmUnitHeader* unit = HeaderOf(*region);
  EXPECT_EQ(region->GetReferenceCount(), 1);
  EXPECT_EQ(region->GetOrigin(), RCRegion::kOriginAllocatedUnit);
  EXPECT_EQ(region->GetRegionID(), unit->regionID);
  EXPECT_EQ(region->GetOffset(), unit->offset + 16);
  EXPECT_EQ(region->GetSize(), 100u);
  // The unit counts its header, 100 + 16 = 116, while the handle reports the 100 bytes that were
  // asked for.
  EXPECT_EQ(unit->size, 116u);
  // Another object finds the bytes at (regionID, offset) of its own mapping.
  static_cast<char*>(region->GetBase())[0] = 'k';
  EXPECT_EQ(kernel.PeerAddress(region->GetRegionID())[region->GetOffset()], 'k');
  region->DecRef();
}

TEST_F(RCRegionTest, HandleOverSomeoneElsesBytesTakesTheGivenPlace) {
  char bytes[64];
  RCRegion* region = new RCRegion(9, 48, bytes, 64);
  EXPECT_EQ(region->GetReferenceCount(), 1);
  EXPECT_EQ(region->GetOrigin(), RCRegion::kOriginMapped);
  EXPECT_EQ(region->GetRegionID(), 9u);
  EXPECT_EQ(region->GetOffset(), 48u);
  EXPECT_EQ(region->GetSize(), 64u);
  EXPECT_EQ(region->GetBase(), bytes);
  region->DecRef();
}

TEST_F(RCRegionTest, LastDecRefOfAnAllocatedUnitGivesTheUnitBack) {
  RCRegion* region = new RCRegion(100);
  // Looked up now because the handle can't be asked for its base after the last DecRef. The count
  // runs 1, 2, 1, 0, and only the step to 0 gives the unit back.
  const ShmUnitHeader* unit = HeaderOf(*region);
  region->IncRef();
  region->DecRef();
  EXPECT_FALSE(WasGivenBack(unit));
  region->DecRef();
  EXPECT_TRUE(WasGivenBack(unit));
}

TEST_F(RCRegionTest, LastDecRefOfAMappedHandleGivesNothingBack) {
  RCRegion* unit = new RCRegion(100);  // a unit of our own, released below
  // Both handles name the same bytes, but only the first one allocated them. If the mapped handle
  // gave them back as well, the unit would be released while its owner still holds it.
  RCRegion* mapped = new RCRegion(unit->GetRegionID(), unit->GetOffset(), unit->GetBase(), 100);
  const size_t releasedBefore = shmUnitAllocator.ReleasedUnits().size();
  mapped->DecRef();
  EXPECT_EQ(shmUnitAllocator.ReleasedUnits().size(), releasedBefore);
  unit->DecRef();
}

TEST_F(RCRegionTest, HandleWithoutARegionHoldsNoMemoryAndGivesNothingBack) {
  kernel.Fail(Slot::NewSharedMemoryRegion, kernel::kErrorNoMemory);
  const size_t releasedBefore = shmUnitAllocator.ReleasedUnits().size();
  RCRegion* region = new RCRegion(5000);  // no released unit or free block can hold it
  // A handle without memory is still a live object with one reference, so it needs its DecRef like
  // any other. The failure shows in the null base and in the size of 0 instead of 5000.
  EXPECT_EQ(region->GetReferenceCount(), 1);
  EXPECT_EQ(region->GetBase(), nullptr);
  EXPECT_EQ(region->GetSize(), 0u);
  region->DecRef();
  EXPECT_EQ(shmUnitAllocator.ReleasedUnits().size(), releasedBefore);
}

TEST_F(RCRegionTest, HandlesComeFromThePoolLastInFirstOut) {
  RCRegion* first = new RCRegion(1, 0, nullptr, 0);
  RCRegion* second = new RCRegion(1, 0, nullptr, 0);
  EXPECT_TRUE(rcRegionPool.Owns(first));
  EXPECT_TRUE(rcRegionPool.Owns(second));
  EXPECT_EQ(rcRegionPool.IdleCount(), 18u);
  second->DecRef();
  EXPECT_EQ(rcRegionPool.IdleCount(), 19u);
  RCRegion* again = new RCRegion(1, 0, nullptr, 0);
  EXPECT_EQ(again, second);
  again->DecRef();
  first->DecRef();
}

TEST_F(RCRegionTest, ReturnedSlotBecomesIdle) {
  RCRegion* region = new RCRegion(100);
  ASSERT_TRUE(rcRegionPool.Owns(region));
  // The subtraction is defined only for a pointer into the pool's own array, which the assertion
  // above ensures, and it has to happen while the handle is still alive.
  const auto index = static_cast<int32_t>(region - rcRegionPool.Slot(0));
  region->DecRef();
  // The handle is gone; the pool's slot at its address is what remains.
  const RCRegion* slot = rcRegionPool.Slot(index);
  EXPECT_EQ(slot->GetOrigin(), RCRegion::kOriginIdle);
  EXPECT_EQ(slot->GetReferenceCount(), 0);
}

TEST_F(RCRegionTest, TwentyFirstLiveHandleComesFromTheHeapAndGoesBackThere) {
  std::vector<RCRegion*> live;
  for (int i = 0; i < 20; ++i) live.push_back(new RCRegion(1, 0, nullptr, 0));
  EXPECT_EQ(rcRegionPool.IdleCount(), 0u);
  RCRegion* extra = new RCRegion(1, 0, nullptr, 0);
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(rcRegionPool.Owns(extra));
  extra->DecRef();  // the sanitizer's leak check sees it freed
  // A heap handle must not be added to the pool when it goes: all 20 slots are still in use, so
  // the idle count stays 0.
  EXPECT_EQ(rcRegionPool.IdleCount(), 0u);
  for (RCRegion* region : live) region->DecRef();
}

// A bigger object of a derived class never fits a slot.
struct TaggedRegion : RCRegion {
  TaggedRegion() : RCRegion(1, 0, nullptr, 0) {}
  uint64_t tag = 7;
};

TEST_F(RCRegionTest, ObjectOfADerivedClassAlwaysUsesTheHeap) {
  auto* tagged = new TaggedRegion;
  EXPECT_FALSE(rcRegionPool.Owns(tagged));
  EXPECT_EQ(rcRegionPool.IdleCount(), 20u);
  // Deleted through its own type, so the whole derived object is destroyed whether or not the base
  // destructor is virtual. The idle count must stay at 20, as no slot was taken.
  delete tagged;
  EXPECT_EQ(rcRegionPool.IdleCount(), 20u);
}

}  // namespace
