/*
 * Fills a kernel call table with functions that work on static storage and publishes it through
 * the global kernelCallTable pointer. Send overwrites one stored message and raises a counter, and
 * the two accessors at the end let a test pick that message up and deliver it by hand.
 */
#include "tests/comm/steady_state/null_kernel.h"

#include <cstring>

#include "kernel/kernel_calls.h"

namespace null_kernel {
namespace {

constexpr OID kModuleOid = 0x1234;
constexpr RegionID kArenaRegion = 1;
constexpr size_t kArenaSize = 1 << 16;

alignas(64) uint8_t arena[kArenaSize];
bool arenaCreated = false;
Sent last;
int sends = 0;

OStatus Ok(int32_t) {
  return 0;
}
OStatus ExitEntry() {
  return 0;
}
OStatus Reply(const void*, size_t) {
  return 0;
}

OStatus Send(OID target, Selector selector, const void* message, size_t size) {
  // Checked before anything is written, so a refused message leaves the stored one and the count
  // as they were.
  if (size > sizeof last.bytes) return kernel::kErrorTooLarge;
  last.target = target;
  last.selector = selector;
  last.size = size;
  std::memcpy(last.bytes, message, size);
  ++sends;
  return 0;
}

OStatus GetMyObjectID(OID* out) {
  *out = kModuleOid;
  return 0;
}

OStatus NewRegion(size_t size, int32_t, RegionID* id, void** base) {
  // The arena is handed out once: Delete does not clear arenaCreated, so a second request fails.
  if (arenaCreated || size > kArenaSize) return kernel::kErrorNoMemory;
  arenaCreated = true;
  *id = kArenaRegion;
  *base = arena;
  return 0;
}

OStatus Allow(RegionID, int32_t, int32_t, int32_t) {
  return 0;
}

OStatus Attach(RegionID id, int32_t, void** base) {
  if (id != kArenaRegion) return kernel::kErrorNoRegion;
  *base = arena;
  return 0;
}

OStatus Detach(RegionID) {
  return 0;
}
OStatus Delete(RegionID) {
  return 0;
}
OStatus Trap(uint32_t, uint32_t, void*) {
  return 0;
}  // console text is dropped

// Built at compile time, so the table is in place before static constructors in other files can
// make kernel calls.
constexpr KernelCallTable kTable = [] {
  KernelCallTable table{};
  table.staticInitHook = Ok;
  table.staticFiniHook = Ok;
  table.exitEntry = ExitEntry;
  table.reply = Reply;
  table.send = Send;
  table.getMyObjectID = GetMyObjectID;
  table.newSharedMemoryRegion = NewRegion;
  table.allowToAttachMemoryRegion = Allow;
  table.attachMemoryRegion = Attach;
  table.detachMemoryRegion = Detach;
  table.deleteSharedMemoryRegion = Delete;
  table.trap = Trap;
  return table;
}();

}  // namespace

const Sent& LastSent() {
  return last;
}
int SendCount() {
  return sends;
}

}  // namespace null_kernel

const KernelCallTable* const kernelCallTable = &null_kernel::kTable;
