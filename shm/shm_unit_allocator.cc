#include "shm/shm_unit_allocator.h"

#include <algorithm>

#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"

namespace {

// Lets every other object attach a region this module created.
constexpr int32_t kAllowAttachMode = 1;

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

ShmUnitAllocator::~ShmUnitAllocator() {
  while (!freeBlocks.empty()) {
    const OStatus status = kernel::DeleteSharedMemoryRegion(freeBlocks.front()->regionID);
    if (status != 0) {
      kernel::ConsolePrintf("ShmUnitAllocator::DeleteSharedMemoryRegion() failed[%d]\n", status);
    }
    freeBlocks.pop_front();
  }
  // memoryMapAgent goes next, before the lists: as the last holder of the
  // registry it detaches every region still recorded there.
}

uint32_t ShmUnitAllocator::RoundedSize(uint64_t size) {
  uint64_t rounded = RoundUp(size + kHeaderSize, kAlignment);
  if (rounded > pageSize) rounded = RoundUp(rounded, pageSize);
  // The region holding the unit also needs room for its free block's header.
  if (rounded + kHeaderSize > UINT32_MAX) return 0;
  return static_cast<uint32_t>(rounded);
}

ShmUnitHeader* ShmUnitAllocator::AllocateUnit(uint32_t size) {
  const uint32_t rounded = RoundedSize(size);
  if (rounded == 0) return nullptr;
  ShmUnitHeader* unit = TakeReleasedUnit(rounded);
  if (unit == nullptr) {
    HeaderList::iterator block = FindFreeBlock(rounded);
    if (block == freeBlocks.end()) {
      const uint32_t regionSize = std::max(kMinimumRegionSize, rounded + kHeaderSize);
      ShmUnitHeader* region = NewRegion(regionSize);
      if (region == nullptr) return nullptr;
      block = freeBlocks.insert(freeBlocks.end(), region);
    }
    unit = SplitBlock(block, rounded);
  }
  unit->size = size + kHeaderSize;
  return unit;
}

void ShmUnitAllocator::FreeUnit(ShmUnitHeader* unit) {
  if (unit == nullptr) return;
  PushFront(releasedUnits, unit);
}

// Only a unit of exactly the same rounded size is reused, never a larger one.
ShmUnitHeader* ShmUnitAllocator::TakeReleasedUnit(uint32_t rounded) {
  for (auto it = releasedUnits.begin(); it != releasedUnits.end(); ++it) {
    if (RoundedSize((*it)->size - kHeaderSize) != rounded) continue;
    ShmUnitHeader* unit = *it;
    spareNodes.splice(spareNodes.begin(), releasedUnits, it);
    return unit;
  }
  return nullptr;
}

// A block qualifies only if its header fits behind the unit, so every region
// keeps a free block.
ShmUnitAllocator::HeaderList::iterator ShmUnitAllocator::FindFreeBlock(uint32_t rounded) {
  for (auto it = freeBlocks.begin(); it != freeBlocks.end(); ++it) {
    if ((*it)->size >= rounded + kHeaderSize) return it;
  }
  return freeBlocks.end();
}

// The unit keeps the block's header; the rest becomes the region's new free
// block, moved to the back of `freeBlocks`.
ShmUnitHeader* ShmUnitAllocator::SplitBlock(HeaderList::iterator block, uint32_t rounded) {
  ShmUnitHeader* unit = *block;
  auto* rest = reinterpret_cast<ShmUnitHeader*>(reinterpret_cast<char*>(unit) + rounded);
  rest->regionID = unit->regionID;
  rest->reserved = unit->reserved;
  rest->offset = unit->offset + rounded;
  rest->size = unit->size - rounded;
  *block = rest;
  freeBlocks.splice(freeBlocks.end(), freeBlocks, block);
  return unit;
}

void ShmUnitAllocator::PushFront(HeaderList& list, ShmUnitHeader* header) {
  if (spareNodes.empty()) {
    list.push_front(header);
    return;
  }
  spareNodes.front() = header;
  list.splice(list.begin(), spareNodes, spareNodes.begin());
}

ShmUnitHeader* ShmUnitAllocator::NewRegion(uint32_t regionSize) {
  RegionID id = 0;
  void* base = nullptr;
  const OStatus created =
      kernel::NewSharedMemoryRegion(regionSize, kernel::kRegionModeShared, &id, &base);
  if (created != 0) {
    kernel::ConsolePrintf("ShmUnitAllocator::NewSharedMemoryRegion() fail[%d]\n", created);
    return nullptr;
  }
  (void)memoryMapAgent.Register(id, base);
  const OStatus allowed = kernel::AllowToAttachMemoryRegion(id, kAllowAttachMode, 0, 0);
  if (allowed != 0) {
    kernel::ConsolePrintf("ShmUnitAllocator::AllowToAttachMemoryRegion() failed[%d]\n", allowed);
  }
  auto* header = static_cast<ShmUnitHeader*>(base);
  header->regionID = id;
  header->reserved = 0;
  header->offset = 0;
  header->size = regionSize;
  return header;
}
