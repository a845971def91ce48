#include "shm/rc_region.h"

#include <cstdlib>

#include "shm/shm_unit_allocator.h"

RCRegion::RCRegion()
    : referenceCount(0), origin(kOriginIdle), regionID(0), offset(0), size(0), base(nullptr) {}

RCRegion::RCRegion(uint32_t bytes)
    : referenceCount(1),
      origin(kOriginAllocatedUnit),
      regionID(0),
      offset(0),
      size(0),
      base(nullptr) {
  ShmUnitHeader* unit = shmUnitAllocator.AllocateUnit(bytes);
  if (unit == nullptr) return;
  regionID = unit->regionID;
  offset = unit->offset + ShmUnitAllocator::kHeaderSize;
  size = bytes;
  base = reinterpret_cast<char*>(unit) + ShmUnitAllocator::kHeaderSize;
}

RCRegion::RCRegion(RegionID id, uint32_t dataOffset, void* dataBase, uint32_t dataSize)
    : referenceCount(1),
      origin(kOriginMapped),
      regionID(id),
      offset(dataOffset),
      size(dataSize),
      base(dataBase) {}

RCRegion::~RCRegion() {
  if (origin != kOriginAllocatedUnit || base == nullptr) return;
  shmUnitAllocator.FreeUnit(
      reinterpret_cast<ShmUnitHeader*>(static_cast<char*>(base) - ShmUnitAllocator::kHeaderSize));
}

void RCRegion::DecRef() {
  --referenceCount;
  if (referenceCount == 0) delete this;
}

void* RCRegion::operator new(size_t bytes) noexcept {
  if (bytes == sizeof(RCRegion)) {
    void* slot = rcRegionPool.Allocate();
    if (slot != nullptr) return slot;
  }
  return std::malloc(bytes);
}

void RCRegion::operator delete(void* p, size_t bytes) noexcept {
  if (bytes == sizeof(RCRegion) && rcRegionPool.Owns(p)) {
    rcRegionPool.Deallocate(p);
    return;
  }
  std::free(p);
}
