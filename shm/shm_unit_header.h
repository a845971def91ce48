#pragma once
// The 16 bytes in front of every unit, every free block and every new region
// that the unit allocator carves out of shared memory. It lies in the region
// itself, in the machine's byte order.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

struct ShmUnitHeader {
  RegionID regionID;  // region holding this unit or block
  uint32_t reserved;  // 0 at region creation, copied into every split block
  uint32_t offset;    // of this header from the region's start
  uint32_t size;      // unit: requested bytes + 16; free block: all its bytes
};

static_assert(sizeof(ShmUnitHeader) == 16);
static_assert(offsetof(ShmUnitHeader, regionID) == 0);
static_assert(offsetof(ShmUnitHeader, reserved) == 4);
static_assert(offsetof(ShmUnitHeader, offset) == 8);
static_assert(offsetof(ShmUnitHeader, size) == 12);
