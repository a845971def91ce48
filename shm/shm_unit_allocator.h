#pragma once
// Carves the module's own shared memory regions into units, each with a
// ShmUnitHeader in front of its data. Given-back units are reused whole by
// later requests of exactly the same rounded size; regions are created on
// demand (at least 4096 bytes) and deleted only when the allocator goes.
//
// Every region keeps exactly one free block (its untouched tail) in
// `freeBlocks` for its whole life, so destruction deletes each region once.

#include <cstdint>
#include <list>

#include "shm/memory_map_agent.h"
#include "shm/shm_unit_header.h"

class ShmUnitAllocator {
 public:
  static constexpr uint32_t kHeaderSize = sizeof(ShmUnitHeader);
  static constexpr uint32_t kAlignment = 8;
  static constexpr uint32_t pageSize = 1024;
  static constexpr uint32_t kMinimumRegionSize = 4096;

  ShmUnitAllocator() = default;
  ~ShmUnitAllocator();
  ShmUnitAllocator(const ShmUnitAllocator&) = delete;
  ShmUnitAllocator& operator=(const ShmUnitAllocator&) = delete;

  // A unit with room for `size` data bytes behind its header, or null when no
  // region could be created for it.
  ShmUnitHeader* AllocateUnit(uint32_t size);
  // Takes back a unit that AllocateUnit returned; null is ignored.
  void FreeUnit(ShmUnitHeader* unit);

  // Region bytes a unit of `size` data bytes occupies: size + 16 rounded up to
  // a multiple of 8, and above 1024 to a multiple of 1024. Zero when the result
  // does not fit 32 bits.
  static uint32_t RoundedSize(uint64_t size);

  const std::list<ShmUnitHeader*>& ReleasedUnits() const { return releasedUnits; }
  const std::list<ShmUnitHeader*>& FreeBlocks() const { return freeBlocks; }

 private:
  using HeaderList = std::list<ShmUnitHeader*>;

  ShmUnitHeader* NewRegion(uint32_t regionSize);
  ShmUnitHeader* TakeReleasedUnit(uint32_t rounded);
  HeaderList::iterator FindFreeBlock(uint32_t rounded);
  ShmUnitHeader* SplitBlock(HeaderList::iterator block, uint32_t rounded);
  void PushFront(HeaderList& list, ShmUnitHeader* header);

  HeaderList releasedUnits;  // most recently given back first
  HeaderList freeBlocks;     // one free tail per region
  MemoryMapAgent memoryMapAgent;
  // List nodes that held a unit taken back out of `releasedUnits`, kept so the
  // steady give-back/reuse cycle touches no heap.
  HeaderList spareNodes;
};

extern ShmUnitAllocator shmUnitAllocator;
