#pragma once
// The regions this process has mapped, each once, at its own address. Plain
// data in a fixed table, so it lives from the first static constructor to the
// last static destructor (the unit allocator deletes its regions then).

#include <cstddef>

#include "kernel/kernel_types.h"

namespace runtime {

inline constexpr size_t kMaxMappedRegions = 4096;

// Maps `fd` (which it closes) for region `id`; null when it cannot.
void* MapRegion(RegionID id, int fd, size_t size);
// The address of a region this process has mapped, or null.
void* MappedAddress(RegionID id);
// Its size in bytes, or 0 when it is not mapped here.
size_t MappedSize(RegionID id);
// Unmaps a region this process deleted.
void UnmapRegion(RegionID id);

}  // namespace runtime
