/*
 * Checks that the smart pointers keep a region's count equal to the number of its holders through
 * copying, assignment, release and destruction. The fixture holds one reference of its own, so its
 * region outlives the pointers in a test and the count can be read after they are gone. Tests that
 * need a region to be destroyed, or reused, allocate one through the pointer instead.
 */
#include "shm/shm_ptr.h"

#include <gtest/gtest.h>

#include "host/testing/fake_kernel.h"
#include "shm/shm_unit_allocator.h"

namespace {

class OShmPtrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::FakeKernel::Get().Reset();
    region = new RCRegion(1, 0, nullptr, 0);
  }
  void TearDown() override {
    // The pointers of the test body are locals and are already destroyed here, so a count other
    // than 1 means that some reference was taken or dropped without its counterpart.
    EXPECT_EQ(region->GetReferenceCount(), 1);
    region->DecRef();
  }

  RCRegion* region = nullptr;  // held by the fixture
};

TEST_F(OShmPtrTest, EachHoldingPointerCountsOnce) {
  {
    OShmPtrBase held(region);
    EXPECT_EQ(region->GetReferenceCount(), 2);
    OShmPtrBase copy(held);
    EXPECT_EQ(region->GetReferenceCount(), 3);
    EXPECT_EQ(copy.GetRegion(), region);
    OShmPtrBase none(nullptr);
    OShmPtrBase noneCopy(none);
    EXPECT_EQ(noneCopy.GetRegion(), nullptr);
  }
  EXPECT_EQ(region->GetReferenceCount(), 1);
}

TEST_F(OShmPtrTest, AssigningTheSameRegionLeavesTheCountUnchanged) {
  OShmPtrBase held(region);
  OShmPtrBase same(region);
  OShmPtrBase& alias = held;
  held = alias;
  // The three references are those of the fixture, held and same. Assigning within the same region
  // may neither add nor drop one.
  EXPECT_EQ(region->GetReferenceCount(), 3);
  held = same;
  EXPECT_EQ(region->GetReferenceCount(), 3);
  OShmPtrBase empty;
  OShmPtrBase alsoEmpty;
  empty = alsoEmpty;
  EXPECT_EQ(empty.GetRegion(), nullptr);
}

TEST_F(OShmPtrTest, SelfAssignmentOfTheOnlyHolderKeepsTheRegionAlive) {
  OShmPtr<char> only;
  only.Allocate(64);
  const RCRegion* held = only.GetRegion();
  OShmPtr<char>& alias = only;
  // This pointer has the only reference, so dropping it before taking the new one would bring the
  // count to 0 and destroy the region. The origin and base checked below would then be those of an
  // idle slot.
  only = alias;
  EXPECT_EQ(only.GetRegion(), held);
  EXPECT_EQ(held->GetReferenceCount(), 1);
  EXPECT_EQ(held->GetOrigin(), RCRegion::kOriginAllocatedUnit);
  EXPECT_NE(only.GetBase(), nullptr);
}

TEST_F(OShmPtrTest, AssigningAnEmptyPointerDropsOneReference) {
  OShmPtrBase held(region);
  held = OShmPtrBase();
  EXPECT_EQ(held.GetRegion(), nullptr);
  EXPECT_EQ(region->GetReferenceCount(), 1);
}

TEST_F(OShmPtrTest, AssigningAnotherRegionMovesTheReference) {
  RCRegion* second = new RCRegion(2, 0, nullptr, 0);
  OShmPtrBase held(region);
  OShmPtrBase toSecond(second);
  // The new region starts at 1 and toSecond raises it to 2, so this call leaves 1. The assignment
  // below then moves the first region from 2 to 1 and the second from 1 to 2.
  second->DecRef();  // toSecond is its only holder now
  held = toSecond;
  EXPECT_EQ(region->GetReferenceCount(), 1);
  EXPECT_EQ(second->GetReferenceCount(), 2);
  held.Release();
  EXPECT_EQ(held.GetRegion(), nullptr);
  EXPECT_EQ(second->GetReferenceCount(), 1);
  held.Release();  // holding nothing: nothing happens
}

TEST_F(OShmPtrTest, DestroyingTheLastHolderDestroysTheRegion) {
  const uint32_t idleBefore = rcRegionPool.IdleCount();
  {
    OShmPtr<char> temporary;
    temporary.Allocate(64);
    EXPECT_EQ(rcRegionPool.IdleCount(), idleBefore - 1);
    EXPECT_EQ(temporary.GetRegion()->GetReferenceCount(), 1);
  }
  EXPECT_EQ(rcRegionPool.IdleCount(), idleBefore);
}

TEST_F(OShmPtrTest, AllocateTwiceDestroysTheFirstRegionBeforeCreatingTheSecond) {
  OShmPtr<char> pointer;
  pointer.Allocate(100);
  RCRegion* first = pointer.GetRegion();
  char* firstBytes = pointer.GetBase();
  ASSERT_NE(firstBytes, nullptr);
  const size_t releasedBefore = shmUnitAllocator.ReleasedUnits().size();

  // The old region must go before the new one is made, since the pool hands out the slot returned
  // last. The released list grows by one unit and shrinks again when that unit is reused, so its
  // size ends unchanged.
  pointer.Allocate(100);
  // Given back first, the slot and the unit are the ones reused.
  EXPECT_EQ(pointer.GetRegion(), first);
  EXPECT_EQ(pointer.GetBase(), firstBytes);
  EXPECT_EQ(pointer.GetRegion()->GetReferenceCount(), 1);
  EXPECT_EQ(shmUnitAllocator.ReleasedUnits().size(), releasedBefore);
}

TEST_F(OShmPtrTest, GetBaseIsNullWhenNothingIsHeld) {
  OShmPtr<char> pointer;
  EXPECT_EQ(pointer.GetBase(), nullptr);
  char bytes[8];
  RCRegion* mapped = new RCRegion(3, 0, bytes, 8);
  // The pointer adds its own reference, so the DecRef that follows leaves it as the sole holder.
  // It is declared after the array and therefore destroyed before the bytes it refers to.
  OShmPtr<char> holding(mapped);
  mapped->DecRef();
  EXPECT_EQ(holding.GetBase(), bytes);
}

}  // namespace
