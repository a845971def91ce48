#include "shm/memory_map_agent.h"

#include <cinttypes>
#include <map>

#include "kernel/console_output.h"
#include "kernel/kernel_calls.h"

namespace {

// A null address stands for a region whose attachment failed.
using Registry = std::map<RegionID, void*>;

// Built by the first holder's constructor, so it outlives every holder even
// when they are module globals of other translation units.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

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

OStatus MemoryMapAgent::GetBaseAddress(RegionID id, void** out) {
  void*& recorded = TheRegistry()[id];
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
  const auto [entry, inserted] = TheRegistry().emplace(id, base);
  if (inserted || entry->second == base) return 0;
  kernel::ConsolePrintf("MemoryMapAgent::Register() : base address mismatch !\n");
  kernel::ConsolePrintf("\tbase.org=0x%" PRIxPTR ", base.new=0x%" PRIxPTR "\n",
                        AsNumber(entry->second), AsNumber(base));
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
