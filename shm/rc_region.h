#pragma once
// One object's counted handle on one unit of shared memory. The handle records
// where the bytes lie (region, offset, size) for other objects and where this
// object sees them (`base`). The last holder's DecRef destroys the handle; a
// handle over a unit of this module's allocator then gives the unit back.
//
// Handles are created and destroyed for every unit a channel moves, so their
// storage comes from `rcRegionPool` (20 slots) before the heap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "kernel/kernel_types.h"
#include "shm/stack_allocator.h"

class RCRegion {
 public:
  // Where the bytes came from, and so what destruction gives back.
  static constexpr int32_t kOriginAllocatedUnit = 0;  // a unit of shmUnitAllocator
  static constexpr int32_t kOriginUnitHeader = 1;     // reserved; never created
  static constexpr int32_t kOriginMapped = 2;         // someone else's bytes
  static constexpr int32_t kOriginIdle = 3;           // an idle pool slot

  // An idle handle: no holder, no bytes.
  RCRegion()
      : referenceCount(0), origin(kOriginIdle), regionID(0), offset(0), size(0), base(nullptr) {}
  // A new unit of `size` bytes from shmUnitAllocator, held by its creator. When
  // no unit can be had the handle holds no memory: null base, size 0.
  explicit RCRegion(uint32_t size);
  // Bytes this object did not allocate, seen here at `base`.
  RCRegion(RegionID id, uint32_t dataOffset, void* dataBase, uint32_t dataSize)
      : referenceCount(1),
        origin(kOriginMapped),
        regionID(id),
        offset(dataOffset),
        size(dataSize),
        base(dataBase) {}
  ~RCRegion() {
    if (origin == kOriginAllocatedUnit && base != nullptr) GiveBackUnit();
  }
  RCRegion(const RCRegion&) = delete;
  RCRegion& operator=(const RCRegion&) = delete;

  void IncRef() { ++referenceCount; }
  // The handle must not be used after the call that drops the last reference.
  void DecRef() {
    --referenceCount;
    if (referenceCount == 0) Release();
  }

  void* GetBase() const { return base; }
  uint32_t GetSize() const { return size; }
  RegionID GetRegionID() const { return regionID; }
  uint32_t GetOffset() const { return offset; }
  int32_t GetOrigin() const { return origin; }
  int32_t GetReferenceCount() const { return referenceCount; }

  // Handles of exactly this class take a pool slot while one is idle; a failed
  // heap allocation yields null, so `new RCRegion(...)` must be checked.
  // Both are defined below, inline: they are the hot path of every channel.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p, size_t size) noexcept;

 private:
  // The last holder's release, out of line: it is the rare path, and inlined
  // into every holder it would make the compiler suspect each later use of a
  // handle that another holder still keeps.
  void Release();
  void GiveBackUnit();

  int32_t referenceCount;
  int32_t origin;
  RegionID regionID;
  uint32_t offset;
  uint32_t size;
  void* base;
};

extern StackAllocator<RCRegion, 20> rcRegionPool;

inline void* RCRegion::operator new(size_t bytes) noexcept {
  if (bytes == sizeof(RCRegion)) {
    void* slot = rcRegionPool.Allocate();
    if (slot != nullptr) return slot;
  }
  return std::malloc(bytes);
}

inline void RCRegion::operator delete(void* p, size_t bytes) noexcept {
  if (bytes == sizeof(RCRegion) && rcRegionPool.Owns(p)) {
    rcRegionPool.Deallocate(p);
    return;
  }
  std::free(p);
}
