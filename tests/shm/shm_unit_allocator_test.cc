/*
 * Exercises ShmUnitAllocator against a fake kernel that records calls and can be told to refuse
 * one. A request grows by a 16-byte header and is rounded up; it is then served from a released
 * unit of the same rounded size, else cut from the first free block with room, else from a new
 * shared region. The tests check this through returned pointers, header fields, the released and
 * free lists, and the recorded calls. The fake kernel is one shared instance, so SetUp resets it
 * before building the allocator, and call counts start from zero.
 */
#include "shm/shm_unit_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/fake_kernel.h"

namespace {

using fake::FakeKernel;
using fake::Slot;

// A fresh allocator per test, apart from the module's own.
class ShmUnitAllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernel.Reset();
    sut.emplace();
  }

  uint32_t OffsetOf(const ShmUnitHeader* unit) const { return unit->offset; }
  // Sizes are listed front to back, so comparing the whole vector also pins the order in which the
  // blocks will be searched.
  std::vector<uint32_t> FreeBlockSizes() const {
    std::vector<uint32_t> sizes;
    for (const ShmUnitHeader* block : sut->FreeBlocks()) sizes.push_back(block->size);
    return sizes;
  }
  std::vector<RegionID> FreeBlockRegions() const {
    std::vector<RegionID> ids;
    for (const ShmUnitHeader* block : sut->FreeBlocks()) ids.push_back(block->regionID);
    return ids;
  }
  std::vector<size_t> CreatedRegionSizes() const {
    std::vector<size_t> sizes;
    for (const fake::CallRecord& call : kernel.CallsOf(Slot::NewSharedMemoryRegion)) {
      sizes.push_back(call.size);
    }
    return sizes;
  }

  FakeKernel& kernel = FakeKernel::Get();
  // Optional so that a test can destroy the allocator midway with reset() and then inspect what
  // its destructor asked of the kernel.
  std::optional<ShmUnitAllocator> sut;
};

TEST_F(ShmUnitAllocatorTest, FirstUnitOpensA4096ByteRegionAndLeavesItsTailFree) {
  ShmUnitHeader* unit = sut->AllocateUnit(100);
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(kernel.CountOf(Slot::NewSharedMemoryRegion), 1u);
  const fake::CallRecord created = kernel.CallsOf(Slot::NewSharedMemoryRegion)[0];
  EXPECT_EQ(created.size, 4096u);
  EXPECT_EQ(created.mode, 2);
  const RegionID id = created.region;
  ASSERT_EQ(kernel.CountOf(Slot::AllowToAttachMemoryRegion), 1u);
  EXPECT_EQ(kernel.CallsOf(Slot::AllowToAttachMemoryRegion)[0].region, id);
  EXPECT_EQ(kernel.CallsOf(Slot::AllowToAttachMemoryRegion)[0].mode, 1);

  EXPECT_EQ(reinterpret_cast<uint8_t*>(unit), kernel.ModuleAddress(id));
  EXPECT_EQ(unit->regionID, id);
  EXPECT_EQ(unit->reserved, 0u);
  EXPECT_EQ(unit->offset, 0u);
  // The header records the unrounded total, 100 + 16 = 116, while the space taken is 120, the next
  // multiple of 8. That is why the free block below starts at 120.
  EXPECT_EQ(unit->size, 116u);
  ASSERT_EQ(sut->FreeBlocks().size(), 1u);
  const ShmUnitHeader* block = sut->FreeBlocks().front();
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(block), kernel.ModuleAddress(id) + 120);
  EXPECT_EQ(block->regionID, id);
  EXPECT_EQ(block->offset, 120u);
  // 4096 - 120 = 3976: a free block's size includes its own 16-byte header.
  EXPECT_EQ(block->size, 3976u);
  // The header is in the region itself, as another object sees it.
  EXPECT_EQ(fake::GetU32(fake::Bytes(kernel.PeerAddress(id), kernel.PeerAddress(id) + 16), 12),
            116u);
}

struct RoundingCase {
  uint32_t request;
  uint32_t rounded;
};

// The next unit of a fresh region starts right behind the first one's rounded size.
TEST_F(ShmUnitAllocatorTest, UnitsOccupyTheirRoundedSize) {
  // With the header added, totals up to 1024 round up to a multiple of 8 and larger ones to a
  // multiple of 1024. So 1008 + 16 = 1024 stays as it is, while 1009 + 16 = 1025 jumps to 2048.
  const RoundingCase cases[] = {{0, 16},      {1, 24},      {9, 32},      {96, 112},
                                {97, 120},    {104, 120},   {105, 128},   {1000, 1016},
                                {1008, 1024}, {1009, 2048}, {2032, 2048}, {2033, 3072}};
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(ShmUnitAllocator::RoundedSize(c.request), c.rounded);
    // A new allocator for each case has no released units and no partly used region, so the second
    // unit's offset is exactly the space the first one took.
    ShmUnitAllocator fresh;
    ShmUnitHeader* first = fresh.AllocateUnit(c.request);
    ShmUnitHeader* next = fresh.AllocateUnit(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(first->size, c.request + 16);
    EXPECT_EQ(next->offset, c.rounded);
    EXPECT_EQ(next->regionID, first->regionID);
  }
}

TEST_F(ShmUnitAllocatorTest, GivenBackUnitServesOnlyRequestsOfTheSameRoundedSize) {
  // 97 to 104 plus the header make 113 to 120, which all round to 120, the same as for a request
  // of 100.
  for (uint32_t request = 97; request <= 104; ++request) {
    SCOPED_TRACE(request);
    ShmUnitHeader* unit = sut->AllocateUnit(100);
    sut->FreeUnit(unit);
    EXPECT_EQ(sut->AllocateUnit(request), unit);
    // Reuse rewrites the header's size for the new request, though the unit still occupies 120
    // bytes.
    EXPECT_EQ(unit->size, request + 16);
    sut->FreeUnit(unit);
    // The header now holds request + 16, yet the unit is found again for 100, so matching has to
    // go by the rounded size rather than the recorded one.
    EXPECT_EQ(sut->AllocateUnit(100), unit);
    sut->FreeUnit(unit);
  }
  ShmUnitHeader* kept = sut->AllocateUnit(100);
  sut->FreeUnit(kept);
  // These round to 112, 128, 24 and 3072. Even the smaller requests must not take the released
  // 120-byte unit, which is neither split nor lent to another size.
  for (uint32_t request : {96u, 105u, 1u, 3000u}) {
    SCOPED_TRACE(request);
    EXPECT_NE(sut->AllocateUnit(request), kept);
  }
  EXPECT_EQ(sut->ReleasedUnits(), (std::list<ShmUnitHeader*>{kept}));
}

TEST_F(ShmUnitAllocatorTest, MostRecentlyGivenBackUnitIsReusedFirst) {
  ShmUnitHeader* a = sut->AllocateUnit(50);
  ShmUnitHeader* b = sut->AllocateUnit(50);
  ShmUnitHeader* other = sut->AllocateUnit(500);
  sut->FreeUnit(a);
  sut->FreeUnit(other);
  sut->FreeUnit(b);
  // The units were given back in the order a, other, b. Among those of matching size the last one
  // in comes out first, and the 500-byte unit between them is passed over and stays released.
  EXPECT_EQ(sut->AllocateUnit(50), b);
  EXPECT_EQ(sut->AllocateUnit(50), a);
  EXPECT_EQ(sut->ReleasedUnits(), (std::list<ShmUnitHeader*>{other}));
  EXPECT_EQ(kernel.CountOf(Slot::NewSharedMemoryRegion), 1u);
}

TEST_F(ShmUnitAllocatorTest, UnitOf3056BytesFitsARegionAndOf3057BytesNeedsA4112ByteRegion) {
  ASSERT_NE(sut->AllocateUnit(3056), nullptr);
  // 3056 + 16 = 3072, which leaves 4096 - 3072 = 1024 bytes free.
  EXPECT_EQ(FreeBlockSizes(), (std::vector<uint32_t>{1024}));

  ShmUnitHeader* big = sut->AllocateUnit(3057);
  ASSERT_NE(big, nullptr);
  // 3057 + 16 = 3073 rounds to 4096. Room for the header of the remaining free block comes on top,
  // so the region is 4096 + 16 = 4112 bytes and its tail is just that header.
  EXPECT_EQ(CreatedRegionSizes(), (std::vector<size_t>{4096, 4112}));
  EXPECT_EQ(big->offset, 0u);
  EXPECT_EQ(FreeBlockSizes(), (std::vector<uint32_t>{1024, 16}));

  // The 16-byte tail never serves a unit, not even an empty one.
  ASSERT_NE(sut->AllocateUnit(992), nullptr);  // 1008 + 16 fill the 1024-byte block exactly
  EXPECT_EQ(FreeBlockSizes(), (std::vector<uint32_t>{16, 16}));
  // An empty unit takes 16 bytes and the block left behind it needs another 16, so a 16-byte block
  // is too small and a third region is opened.
  ShmUnitHeader* empty = sut->AllocateUnit(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CreatedRegionSizes(), (std::vector<size_t>{4096, 4112, 4096}));
  EXPECT_EQ(empty->regionID, kernel.CallsOf(Slot::NewSharedMemoryRegion)[2].region);
}

TEST_F(ShmUnitAllocatorTest, FreeBlocksAreSearchedFirstFitAndASplitBlockMovesToTheBack) {
  ShmUnitHeader* inA = sut->AllocateUnit(3000);  // region A keeps a 1024-byte block
  ShmUnitHeader* inB = sut->AllocateUnit(2000);  // too big for it: region B, appended
  const RegionID a = inA->regionID;
  const RegionID b = inB->regionID;
  ASSERT_NE(a, b);
  EXPECT_EQ(FreeBlockRegions(), (std::vector<RegionID>{a, b}));
  EXPECT_EQ(FreeBlockSizes(), (std::vector<uint32_t>{1024, 2048}));

  // 500 + 16 rounds to 520. Cut from the 1024 bytes at offset 3072, it leaves 504, and that
  // remainder goes behind B's block.
  ShmUnitHeader* second = sut->AllocateUnit(500);  // A's block is first and fits
  EXPECT_EQ(second->regionID, a);
  EXPECT_EQ(second->offset, 3072u);
  EXPECT_EQ(FreeBlockRegions(), (std::vector<RegionID>{b, a}));

  // A's remaining 504 bytes would also hold this 120-byte unit, so the choice of B shows that list
  // order decides, not the tightest fit.
  ShmUnitHeader* third = sut->AllocateUnit(100);  // both fit; B is now in front
  EXPECT_EQ(third->regionID, b);
  EXPECT_EQ(third->offset, 2048u);
  EXPECT_EQ(FreeBlockRegions(), (std::vector<RegionID>{a, b}));
  EXPECT_EQ(kernel.CountOf(Slot::NewSharedMemoryRegion), 2u);
}

TEST_F(ShmUnitAllocatorTest, DestructionDeletesEachRegionExactlyOnce) {
  std::vector<ShmUnitHeader*> units;
  // The three requests of 3000 each open a region, and the small ones are cut from the tails of
  // the first two. Splitting moves blocks to the back, so the free list ends in the order first,
  // third, second region.
  for (uint32_t request : {3000u, 3000u, 100u, 3000u, 200u})
    units.push_back(sut->AllocateUnit(request));
  sut->FreeUnit(units[0]);
  sut->FreeUnit(units[2]);
  ASSERT_EQ(sut->AllocateUnit(3000), units[0]);
  sut->FreeUnit(units[0]);
  // One free block per region remains even after units are released and reused, so this list names
  // each region once. It is in free-list order, not creation order.
  const std::vector<RegionID> created = FreeBlockRegions();
  ASSERT_EQ(created.size(), 3u);

  sut.reset();
  std::vector<RegionID> deleted;
  for (const fake::CallRecord& call : kernel.CallsOf(Slot::DeleteSharedMemoryRegion)) {
    deleted.push_back(call.region);
  }
  // The vectors are compared in order, so deletion must follow the free list as well as cover each
  // region once.
  EXPECT_EQ(deleted, created);
  EXPECT_TRUE(kernel.LiveModuleRegions().empty());
}

TEST_F(ShmUnitAllocatorTest, FailedDeletionIsPrintedAndTheOtherRegionsAreStillDeleted) {
  ASSERT_NE(sut->AllocateUnit(3000), nullptr);
  ASSERT_NE(sut->AllocateUnit(3000), nullptr);
  // The failure applies to a single call: of the two deletions expected below, only one prints a
  // message.
  kernel.Fail(Slot::DeleteSharedMemoryRegion, kernel::kErrorNoRegion);
  (void)kernel.TakeConsoleOutput();
  sut.reset();
  EXPECT_EQ(kernel.CountOf(Slot::DeleteSharedMemoryRegion), 2u);
  EXPECT_EQ(kernel.TakeConsoleOutput(), "ShmUnitAllocator::DeleteSharedMemoryRegion() failed[" +
                                            std::to_string(kernel::kErrorNoRegion) + "]\n");
}

TEST_F(ShmUnitAllocatorTest, RefusedRegionYieldsNoUnitAndTheNextRequestTriesAgain) {
  kernel.Fail(Slot::NewSharedMemoryRegion, -5);
  EXPECT_EQ(sut->AllocateUnit(100), nullptr);
  EXPECT_EQ(kernel.TakeConsoleOutput(), "ShmUnitAllocator::NewSharedMemoryRegion() fail[-5]\n");
  EXPECT_TRUE(sut->FreeBlocks().empty());
  // Without a region there is nothing to share, so the attach permission must not be requested
  // either.
  EXPECT_EQ(kernel.CountOf(Slot::AllowToAttachMemoryRegion), 0u);

  ShmUnitHeader* unit = sut->AllocateUnit(100);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->size, 116u);
}

TEST_F(ShmUnitAllocatorTest, RegionThatCannotBeSharedIsUsedAllTheSame) {
  kernel.Fail(Slot::AllowToAttachMemoryRegion, kernel::kErrorNotAllowed);
  ShmUnitHeader* unit = sut->AllocateUnit(100);
  EXPECT_NE(unit, nullptr);
  EXPECT_EQ(kernel.TakeConsoleOutput(), "ShmUnitAllocator::AllowToAttachMemoryRegion() failed[" +
                                            std::to_string(kernel::kErrorNotAllowed) + "]\n");
  EXPECT_EQ(sut->FreeBlocks().size(), 1u);
}

TEST_F(ShmUnitAllocatorTest, CreatedRegionsResolveThroughTheRegistryWithoutAttaching) {
  ShmUnitHeader* unit = sut->AllocateUnit(100);
  ASSERT_NE(unit, nullptr);
  // Creating the region made kernel calls of its own; clearing them leaves only what the lookup
  // does.
  kernel.ClearCalls();
  MemoryMapAgent observerSide;
  void* base = nullptr;
  EXPECT_EQ(observerSide.GetBaseAddress(unit->regionID, &base), 0);
  // The first unit sits at offset 0, so its address is also the region's base.
  EXPECT_EQ(base, unit);
  EXPECT_TRUE(kernel.Calls().empty());
}

TEST_F(ShmUnitAllocatorTest, SteadyReuseOfOneSizeMakesNoKernelCall) {
  ShmUnitHeader* warm = sut->AllocateUnit(256);
  // This first round opens the region and puts the unit on the released list. From then on each
  // request can be met from that list alone.
  sut->FreeUnit(warm);
  kernel.ClearCalls();
  for (int i = 0; i < 1000; ++i) {
    ShmUnitHeader* unit = sut->AllocateUnit(256);
    ASSERT_EQ(unit, warm);
    sut->FreeUnit(unit);
  }
  EXPECT_TRUE(kernel.Calls().empty());
}

TEST_F(ShmUnitAllocatorTest, RequestTooLargeForAnyRegionYieldsNoUnitWithoutAKernelCall) {
  // In 32 bits, the first value wraps to 15 when the header is added. The other two survive that
  // step but would wrap to 0 when rounded up to a multiple of 1024, so the size has to be refused
  // before the arithmetic is trusted.
  for (uint32_t request : {UINT32_MAX, UINT32_MAX - 16, UINT32_MAX - 1024}) {
    SCOPED_TRACE(request);
    EXPECT_EQ(sut->AllocateUnit(request), nullptr);
  }
  EXPECT_TRUE(kernel.Calls().empty());
}

}  // namespace
