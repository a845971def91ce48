#pragma once
// The kernel call table. A call is known by its slot; on this host every argument
// is typed and pointer-wide. Whoever hosts the module (the platform runtime on the
// robot stand-in, the fake kernel in unit tests) defines `kernelCallTable`
// constant-initialised, so it is usable from the module's first instruction:
// static constructors make kernel calls.
//
// System code calls the kernel only through the inline wrappers in `kernel::`.

#include <cstddef>
#include <cstdint>

#include "kernel/kernel_types.h"

struct KernelCallTable {
  OStatus (*staticInitHook)(int32_t zero);  // 0
  OStatus (*staticFiniHook)(int32_t zero);  // 1
  OStatus (*call)(OID target, Selector selector, const void* message, size_t size, void* reply,
                  size_t replySize);                                                 // 2
  void* unused3 = nullptr;                                                           // 3
  void* unused4 = nullptr;                                                           // 4
  void* unused5 = nullptr;                                                           // 5
  OStatus (*freeHeapMemory)(void* address, size_t size);                             // 6
  OStatus (*exitEntry)();                                                            // 7
  OStatus (*findObjectByName)(const char* name, OID* out);                           // 8
  void* unused9 = nullptr;                                                           // 9
  void* unused10 = nullptr;                                                          // 10
  void* unused11 = nullptr;                                                          // 11
  OStatus (*allocateHeapMemory)(size_t size, void** out);                            // 12
  void* unused13 = nullptr;                                                          // 13
  void* unused14 = nullptr;                                                          // 14
  OStatus (*reply)(const void* message, size_t size);                                // 15
  OStatus (*abort)(int32_t a, int32_t b);                                            // 16
  OStatus (*send)(OID target, Selector selector, const void* message, size_t size);  // 17
  OStatus (*sendForReply)(OID target, Selector selector, const void* message, size_t size,
                          ReplyHandle* out);                                               // 18
  void* unused19 = nullptr;                                                                // 19
  void* unused20 = nullptr;                                                                // 20
  void* unused21 = nullptr;                                                                // 21
  void* unused22 = nullptr;                                                                // 22
  void* unused23 = nullptr;                                                                // 23
  void* unused24 = nullptr;                                                                // 24
  OStatus (*getMyObjectID)(OID* out);                                                      // 25
  OStatus (*finishStartup)();                                                              // 26
  OStatus (*newSharedMemoryRegion)(size_t size, int32_t mode, RegionID* id, void** base);  // 27
  OStatus (*allowToAttachMemoryRegion)(RegionID id, int32_t mode, int32_t a, int32_t b);   // 28
  OStatus (*attachMemoryRegion)(RegionID id, int32_t mode, void** base);                   // 29
  OStatus (*detachMemoryRegion)(RegionID id);                                              // 30
  void* unused31 = nullptr;                                                                // 31
  void* unused32 = nullptr;                                                                // 32
  void* unused33 = nullptr;                                                                // 33
  OStatus (*deleteSharedMemoryRegion)(RegionID id);                                        // 34
  OStatus (*getPageSize)(size_t* out);                                                     // 35
  // The system-call trap gate: group, code and argument record (kernel/traps.h).
  OStatus (*trap)(uint32_t group, uint32_t code, void* record);  // 36 (host)
};

#define KINETA_SLOT(field, n) \
  static_assert(offsetof(KernelCallTable, field) == (n) * sizeof(void*), #field " slot")
KINETA_SLOT(call, 2);
KINETA_SLOT(freeHeapMemory, 6);
KINETA_SLOT(exitEntry, 7);
KINETA_SLOT(findObjectByName, 8);
KINETA_SLOT(allocateHeapMemory, 12);
KINETA_SLOT(reply, 15);
KINETA_SLOT(abort, 16);
KINETA_SLOT(send, 17);
KINETA_SLOT(sendForReply, 18);
KINETA_SLOT(getMyObjectID, 25);
KINETA_SLOT(finishStartup, 26);
KINETA_SLOT(newSharedMemoryRegion, 27);
KINETA_SLOT(allowToAttachMemoryRegion, 28);
KINETA_SLOT(attachMemoryRegion, 29);
KINETA_SLOT(detachMemoryRegion, 30);
KINETA_SLOT(deleteSharedMemoryRegion, 34);
KINETA_SLOT(getPageSize, 35);
KINETA_SLOT(trap, 36);
#undef KINETA_SLOT

extern const KernelCallTable* const kernelCallTable;

namespace kernel {

// Region modes used by the system.
inline constexpr int32_t kRegionModeShared = 2;  // NewSharedMemoryRegion
inline constexpr int32_t kAttachReadWrite = 1;   // AttachMemoryRegion

inline OStatus Call(OID target, Selector selector, const void* message, size_t size, void* reply,
                    size_t replySize) {
  return kernelCallTable->call(target, selector, message, size, reply, replySize);
}
inline OStatus ExitEntry() {
  return kernelCallTable->exitEntry();
}
inline OStatus FindObjectByName(const char* name, OID* out) {
  return kernelCallTable->findObjectByName(name, out);
}
inline OStatus Reply(const void* message, size_t size) {
  return kernelCallTable->reply(message, size);
}
[[noreturn]] inline void Abort() {
  kernelCallTable->abort(0, 0);
  __builtin_trap();  // the kernel never returns from Abort
}
inline OStatus Send(OID target, Selector selector, const void* message, size_t size) {
  return kernelCallTable->send(target, selector, message, size);
}
inline OStatus SendForReply(OID target, Selector selector, const void* message, size_t size,
                            ReplyHandle* out) {
  return kernelCallTable->sendForReply(target, selector, message, size, out);
}
inline OStatus GetMyObjectID(OID* out) {
  return kernelCallTable->getMyObjectID(out);
}
inline OStatus FinishStartup() {
  return kernelCallTable->finishStartup();
}
inline OStatus NewSharedMemoryRegion(size_t size, int32_t mode, RegionID* id, void** base) {
  return kernelCallTable->newSharedMemoryRegion(size, mode, id, base);
}
inline OStatus AllowToAttachMemoryRegion(RegionID id, int32_t mode, int32_t a, int32_t b) {
  return kernelCallTable->allowToAttachMemoryRegion(id, mode, a, b);
}
inline OStatus AttachMemoryRegion(RegionID id, int32_t mode, void** base) {
  return kernelCallTable->attachMemoryRegion(id, mode, base);
}
inline OStatus DetachMemoryRegion(RegionID id) {
  return kernelCallTable->detachMemoryRegion(id);
}
inline OStatus DeleteSharedMemoryRegion(RegionID id) {
  return kernelCallTable->deleteSharedMemoryRegion(id);
}
inline OStatus GetPageSize(size_t* out) {
  return kernelCallTable->getPageSize(out);
}
inline OStatus Trap(uint32_t group, uint32_t code, void* record) {
  return kernelCallTable->trap(group, code, record);
}

}  // namespace kernel
