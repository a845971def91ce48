/*
 * Maps region ids to addresses in one registry shared by every agent. GetBaseAddress attaches a
 * region on its first lookup, GetRegion adds the size to that, and Register enters an address that
 * is already known. The constructor and destructor count the holders, and the last one out
 * detaches everything. Nothing here takes a lock.
 */
#include "shm/memory_map_agent.h"

#include <cinttypes>
#include <map>

#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"
#include "kernel/traps.h"

namespace {

// A null address stands for a region whose attachment failed; a size of 0 for
// one the kernel has not said yet.
struct Recorded {
  void* base = nullptr;
  size_t size = 0;
};
using Registry = std::map<RegionID, Recorded>;

// Built by the first holder's constructor, so it outlives every holder even
// when they are module globals of other translation units.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Zero before any constructor runs, so agents that are module globals are counted correctly.
int32_t holderCount = 0;

uintptr_t AsNumber(const void* address) {
  return reinterpret_cast<uintptr_t>(address);
}

}  // namespace

MemoryMapAgent::MemoryMapAgent() {
  (void)TheRegistry();
  ++holderCount;
}

MemoryMapAgent::~MemoryMapAgent() {
  --holderCount;
  if (holderCount == 0) (void)ClearMemoryID();
}

OStatus MemoryMapAgent::GetRegion(RegionID id, void** out, size_t* size) {
  const OStatus status = GetBaseAddress(id, out);
  if (status != 0) return status;
  Recorded& recorded = TheRegistry()[id];
  // Asked again on each call while the size is unknown; regions entered by Register also start at
  // 0 and are asked for here.
  if (recorded.size == 0) {
    trap::RegionSizeRecord record{id, 0, 1};
    if (kernel::Trap(trap::kGroupKernel, trap::kRegionSize, &record) == 0 && record.status == 0) {
      recorded.size = record.size;
    }
  }
  *size = recorded.size;
  return 0;
}

OStatus MemoryMapAgent::GetBaseAddress(RegionID id, void** out) {
  // The lookup itself creates the entry. After a failed attach it stays with a null address, so
  // the next call tries again, while IsRecorded already says true.
  void*& recorded = TheRegistry()[id].base;
  if (recorded != nullptr) {
    *out = recorded;
    return 0;
  }
  void* attached = nullptr;
  const OStatus status = kernel::AttachMemoryRegion(id, kernel::kAttachReadWrite, &attached);
  if (status != 0) {
    kernel::ConsolePrintf("OObserver::SHManager::GetBaseAddress()\b\n");
    kernel::ConsolePrintf("\tAttachMemoryRegion failed for 0x%" PRIx32 "\n", id);
    kernel::ConsolePrintf("\tsError = %" PRId32 "\n", status);
    return kAttachFailed;
  }
  recorded = attached;
  *out = attached;
  return 0;
}

OStatus MemoryMapAgent::Register(RegionID id, void* base) {
  // emplace leaves an existing entry alone: the same address again is accepted, another one is
  // reported and the old one kept.
  const auto [entry, inserted] = TheRegistry().emplace(id, Recorded{base, 0});
  if (inserted || entry->second.base == base) return 0;
  kernel::ConsolePrintf("MemoryMapAgent::Register() : base address mismatch !\n");
  kernel::ConsolePrintf("\tbase.org=0x%" PRIxPTR ", base.new=0x%" PRIxPTR "\n",
                        AsNumber(entry->second.base), AsNumber(base));
  return kBaseMismatch;
}

// Every entry goes, whatever put it there, including those of failed attachments.
OStatus MemoryMapAgent::ClearMemoryID() {
  Registry& registry = TheRegistry();
  while (!registry.empty()) {
    const RegionID id = registry.begin()->first;
    const OStatus status = kernel::DetachMemoryRegion(id);
    if (status != 0) {
      kernel::ConsolePrintf("OObserver::SHManager::ClearMemoryID()\n");
      kernel::ConsolePrintf("\tDetachMemoryRegion() failed for 0x%" PRIx32 "\n", id);
      kernel::ConsolePrintf("\tsError = %" PRId32 "\n", status);
    }
    // Erased even when the detach failed; otherwise the loop would meet the same entry forever.
    registry.erase(registry.begin());
  }
  return 0;
}

int32_t MemoryMapAgent::HolderCount() {
  return holderCount;
}

bool MemoryMapAgent::IsRecorded(RegionID id) {
  return TheRegistry().count(id) != 0;
}
