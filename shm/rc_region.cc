/*
 * Ties a handle's life to a unit of the module's allocator, stepping past the unit's header on the
 * way in and back over it on the way out.
 */
#include "shm/rc_region.h"

#include "shm/shm_unit_allocator.h"

RCRegion::RCRegion(uint32_t bytes)
    : referenceCount(1),
      origin(kOriginAllocatedUnit),
      regionID(0),
      offset(0),
      size(0),
      base(nullptr) {
  ShmUnitHeader* unit = shmUnitAllocator.AllocateUnit(bytes);
  // The base stays null, so the destructor gives nothing back.
  if (unit == nullptr) return;
  regionID = unit->regionID;
  offset = unit->offset + ShmUnitAllocator::kHeaderSize;
  size = bytes;
  base = reinterpret_cast<char*>(unit) + ShmUnitAllocator::kHeaderSize;
}

void RCRegion::Release() {
  delete this;
}

// The unit's header lies right in front of the data.
void RCRegion::GiveBackUnit() {
  shmUnitAllocator.FreeUnit(
      reinterpret_cast<ShmUnitHeader*>(static_cast<char*>(base) - ShmUnitAllocator::kHeaderSize));
}
