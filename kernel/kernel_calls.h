/*
 * Gives the system typed access to the kernel through one table of function pointers that the host
 * supplies. A wrapper in `kernel::` reads `kernelCallTable`, calls the field for its slot and
 * passes the status back unchanged; no wrapper checks its arguments. The slot constants, the order
 * of the fields and the assertions after the table describe one layout, so a change to one of them
 * has to be made in the others too.
 */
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

// The slot of each call: the layout below is checked against these, and a
// host that records calls (the fake kernel) names them by these.
namespace kernel_slot {
// Each number is the position of the field with the matching name in KernelCallTable. The gaps,
// such as 3 to 5 and 9 to 11, are the unused fields there.
inline constexpr int kStaticInitHook = 0;
inline constexpr int kStaticFiniHook = 1;
inline constexpr int kCall = 2;
inline constexpr int kFreeHeapMemory = 6;
inline constexpr int kExitEntry = 7;
inline constexpr int kFindObjectByName = 8;
inline constexpr int kAllocateHeapMemory = 12;
inline constexpr int kReply = 15;
inline constexpr int kAbort = 16;
inline constexpr int kSend = 17;
inline constexpr int kSendForReply = 18;
inline constexpr int kGetMyObjectID = 25;
inline constexpr int kFinishStartup = 26;
inline constexpr int kNewSharedMemoryRegion = 27;
inline constexpr int kAllowToAttachMemoryRegion = 28;
inline constexpr int kAttachMemoryRegion = 29;
inline constexpr int kDetachMemoryRegion = 30;
inline constexpr int kDeleteSharedMemoryRegion = 34;
inline constexpr int kGetPageSize = 35;
inline constexpr int kTrap = 36;
}  // namespace kernel_slot

// The order of the fields is the interface between host and module. Each field is one pointer
// wide, so slot n lies n pointers from the start: with 8-byte pointers, `trap` in slot 36 is at
// byte 288.
struct KernelCallTable {
  OStatus (*staticInitHook)(int32_t zero);  // 0
  OStatus (*staticFiniHook)(int32_t zero);  // 1
  OStatus (*call)(OID target, Selector selector, const void* message, size_t size, void* reply,
                  size_t replySize);                                                 // 2
  // The unused fields keep later calls in their slots. Without this one, freeHeapMemory would move
  // from 6 to 5 and its assertion would fail. They default to null, so a host need not name them.
  void* unused3 = nullptr;                                                           // 3
  void* unused4 = nullptr;                                                           // 4
  void* unused5 = nullptr;                                                           // 5
  // Takes the size as well as the address, so whoever frees a block must still know its size.
  OStatus (*freeHeapMemory)(void* address, size_t size);                             // 6
  OStatus (*exitEntry)();                                                            // 7
  OStatus (*findObjectByName)(const char* name, OID* out);                           // 8
  void* unused9 = nullptr;                                                           // 9
  void* unused10 = nullptr;                                                          // 10
  void* unused11 = nullptr;                                                          // 11
  OStatus (*allocateHeapMemory)(size_t size, void** out);                            // 12
  void* unused13 = nullptr;                                                          // 13
  void* unused14 = nullptr;                                                          // 14
  // Takes no target or handle: the kernel itself knows which caller is waiting, and answers
  // kErrorNoMessage if there is none.
  OStatus (*reply)(const void* message, size_t size);                                // 15
  OStatus (*abort)(int32_t a, int32_t b);                                            // 16
  OStatus (*send)(OID target, Selector selector, const void* message, size_t size);  // 17
  // `out` receives the handle that identifies this request among those outstanding.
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

// Compares a field's offset with its slot at compile time. Without it, swapping two fields of the
// same type, such as staticInitHook and staticFiniHook, would compile and call the wrong service.
// A new call needs a slot constant, a field and a line here.
#define KINETA_SLOT(field, n) \
  static_assert(offsetof(KernelCallTable, field) == (n) * sizeof(void*), #field " slot")
KINETA_SLOT(staticInitHook, kernel_slot::kStaticInitHook);
KINETA_SLOT(staticFiniHook, kernel_slot::kStaticFiniHook);
KINETA_SLOT(call, kernel_slot::kCall);
KINETA_SLOT(freeHeapMemory, kernel_slot::kFreeHeapMemory);
KINETA_SLOT(exitEntry, kernel_slot::kExitEntry);
KINETA_SLOT(findObjectByName, kernel_slot::kFindObjectByName);
KINETA_SLOT(allocateHeapMemory, kernel_slot::kAllocateHeapMemory);
KINETA_SLOT(reply, kernel_slot::kReply);
KINETA_SLOT(abort, kernel_slot::kAbort);
KINETA_SLOT(send, kernel_slot::kSend);
KINETA_SLOT(sendForReply, kernel_slot::kSendForReply);
KINETA_SLOT(getMyObjectID, kernel_slot::kGetMyObjectID);
KINETA_SLOT(finishStartup, kernel_slot::kFinishStartup);
KINETA_SLOT(newSharedMemoryRegion, kernel_slot::kNewSharedMemoryRegion);
KINETA_SLOT(allowToAttachMemoryRegion, kernel_slot::kAllowToAttachMemoryRegion);
KINETA_SLOT(attachMemoryRegion, kernel_slot::kAttachMemoryRegion);
KINETA_SLOT(detachMemoryRegion, kernel_slot::kDetachMemoryRegion);
KINETA_SLOT(deleteSharedMemoryRegion, kernel_slot::kDeleteSharedMemoryRegion);
KINETA_SLOT(getPageSize, kernel_slot::kGetPageSize);
KINETA_SLOT(trap, kernel_slot::kTrap);
#undef KINETA_SLOT

// The pointer itself is const, and a const at namespace scope is private to its file unless
// declared extern. The file that defines it must therefore see this declaration, or the module
// will not link.
extern const KernelCallTable* const kernelCallTable;

namespace kernel {

// Region modes used by the system.
inline constexpr int32_t kRegionModeShared = 2;  // NewSharedMemoryRegion
// Creating and attaching have separate mode numbers, so this value is not interchangeable with
// kRegionModeShared.
inline constexpr int32_t kAttachReadWrite = 1;   // AttachMemoryRegion

// The C++ runtime's hooks around static construction and destruction.
[[nodiscard]] inline OStatus StaticInitHook() {
  // The table's argument is fixed at 0 here, so callers have nothing to choose.
  return kernelCallTable->staticInitHook(0);
}
[[nodiscard]] inline OStatus StaticFiniHook() {
  return kernelCallTable->staticFiniHook(0);
}
// As with the other wrappers that return a status, [[nodiscard]] makes the compiler warn when it
// is ignored; a caller that means to ignore it writes (void), as ModuleStart does.
[[nodiscard]] inline OStatus Call(OID target, Selector selector, const void* message, size_t size,
                                  void* reply, size_t replySize) {
  return kernelCallTable->call(target, selector, message, size, reply, replySize);
}
// Unlike Abort, this is not marked [[noreturn]], so the compiler treats the code after a call as
// reachable.
[[nodiscard]] inline OStatus ExitEntry() {
  return kernelCallTable->exitEntry();
}
// An unknown name is reported as kErrorNotFound, so check the status before using `*out`.
[[nodiscard]] inline OStatus FindObjectByName(const char* name, OID* out) {
  return kernelCallTable->findObjectByName(name, out);
}
[[nodiscard]] inline OStatus Reply(const void* message, size_t size) {
  return kernelCallTable->reply(message, size);
}
// Returning from a [[noreturn]] function is undefined behaviour, so the trap ends the program here
// even under a host whose abort comes back.
[[noreturn]] inline void Abort() {
  kernelCallTable->abort(0, 0);
  __builtin_trap();  // the kernel never returns from Abort
}
[[nodiscard]] inline OStatus Send(OID target, Selector selector, const void* message, size_t size) {
  return kernelCallTable->send(target, selector, message, size);
}
[[nodiscard]] inline OStatus SendForReply(OID target, Selector selector, const void* message,
                                          size_t size, ReplyHandle* out) {
  return kernelCallTable->sendForReply(target, selector, message, size, out);
}
[[nodiscard]] inline OStatus GetMyObjectID(OID* out) {
  return kernelCallTable->getMyObjectID(out);
}
// ModuleStart makes this its last kernel call, after the entry table has been handed over.
[[nodiscard]] inline OStatus FinishStartup() {
  return kernelCallTable->finishStartup();
}
// The status decides whether `*id` and `*base` may be used. A valid region ID is never 0.
[[nodiscard]] inline OStatus NewSharedMemoryRegion(size_t size, int32_t mode, RegionID* id,
                                                   void** base) {
  return kernelCallTable->newSharedMemoryRegion(size, mode, id, base);
}
[[nodiscard]] inline OStatus AllowToAttachMemoryRegion(RegionID id, int32_t mode, int32_t a,
                                                       int32_t b) {
  return kernelCallTable->allowToAttachMemoryRegion(id, mode, a, b);
}
// For a region that another object made, the owner has to allow attaching first; otherwise the
// kernel answers kErrorNotAllowed.
[[nodiscard]] inline OStatus AttachMemoryRegion(RegionID id, int32_t mode, void** base) {
  return kernelCallTable->attachMemoryRegion(id, mode, base);
}
[[nodiscard]] inline OStatus DetachMemoryRegion(RegionID id) {
  return kernelCallTable->detachMemoryRegion(id);
}
[[nodiscard]] inline OStatus DeleteSharedMemoryRegion(RegionID id) {
  return kernelCallTable->deleteSharedMemoryRegion(id);
}
[[nodiscard]] inline OStatus GetPageSize(size_t* out) {
  return kernelCallTable->getPageSize(out);
}
// `record` carries the arguments and can carry results back: ModuleStart ignores the returned
// status and reads the one in its record.
[[nodiscard]] inline OStatus Trap(uint32_t group, uint32_t code, void* record) {
  return kernelCallTable->trap(group, code, record);
}

}  // namespace kernel
