#pragma once
// The module's registry of shared memory regions: for every region that some
// part of the module uses, the address at which this module sees it. A region
// named by a message is attached once, on its first lookup; regions the module
// creates are entered at creation and never attached.
//
// The registry and its holder count are module-wide. Each MemoryMapAgent object
// is one holder (the unit allocator, every observer); the last holder to go
// detaches every recorded region.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

class MemoryMapAgent {
 public:
  static constexpr OStatus kAttachFailed = 2;  // GetBaseAddress: nothing stored
  static constexpr OStatus kBaseMismatch = 4;  // Register: recorded with another address

  MemoryMapAgent();
  ~MemoryMapAgent();
  MemoryMapAgent(const MemoryMapAgent&) = delete;
  MemoryMapAgent& operator=(const MemoryMapAgent&) = delete;

  // Stores in `out` the address of region `id`, attaching it on first use. A
  // failed attachment leaves `out` untouched and is retried on the next call.
  [[nodiscard]] OStatus GetBaseAddress(RegionID id, void** out);
  // The same, with the region's size in `size`: 0 when the kernel cannot say,
  // so a caller checks data against it only when it is known.
  [[nodiscard]] OStatus GetRegion(RegionID id, void** out, size_t* size);

  // Records a region the module created itself, at the address it got.
  [[nodiscard]] OStatus Register(RegionID id, void* base);

  // Detaches every recorded region and empties the registry.
  [[nodiscard]] OStatus ClearMemoryID();

  static int32_t HolderCount();
  static bool IsRecorded(RegionID id);
};
