/*
 * Keeps a dense table from region id to shared mapping, searched from the front by every call.
 * MapRegion adds an entry only once mmap has succeeded.
 */
#include "host/runtime/region_map.h"

#include <sys/mman.h>
#include <unistd.h>

namespace runtime {
namespace {

struct Mapping {
  RegionID id;
  void* base;
  size_t size;
};

Mapping mappings[kMaxMappedRegions];
size_t mappingCount = 0;

Mapping* Find(RegionID id) {
  for (size_t i = 0; i < mappingCount; ++i) {
    if (mappings[i].id == id) return &mappings[i];
  }
  return nullptr;
}

}  // namespace

void* MapRegion(RegionID id, int fd, size_t size) {
  if (Mapping* known = Find(id)) {
    // The first mapping stands, whatever `size` is passed now.
    close(fd);
    return known->base;
  }
  if (mappingCount == kMaxMappedRegions || size == 0) {
    close(fd);
    return nullptr;
  }
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // A mapping outlives its descriptor.
  close(fd);
  if (base == MAP_FAILED) return nullptr;
  mappings[mappingCount++] = Mapping{id, base, size};
  return base;
}

void* MappedAddress(RegionID id) {
  const Mapping* known = Find(id);
  return known == nullptr ? nullptr : known->base;
}

size_t MappedSize(RegionID id) {
  const Mapping* known = Find(id);
  return known == nullptr ? 0 : known->size;
}

void UnmapRegion(RegionID id) {
  Mapping* known = Find(id);
  if (known == nullptr) return;
  // The last entry then fills the gap: removing entry 1 of 4 moves entry 3 there, so table order
  // is not kept.
  munmap(known->base, known->size);
  *known = mappings[--mappingCount];
}

}  // namespace runtime
