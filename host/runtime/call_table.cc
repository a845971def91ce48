// The kernel call table of a module process on this host. Each call checks
// its arguments, becomes one request on the kernel link and waits for the
// answer; heap, hooks, ExitEntry and the page size are served locally.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/runtime/accepting_targets.h"
#include "host/runtime/entry_state.h"
#include "host/runtime/kernel_link.h"
#include "host/runtime/region_map.h"
#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/traps.h"

namespace runtime {

// RegisterEntryTable fills in the table and row count, DoExitEntry counts in exitCalls and DoReply
// clears replyDue. Constant initialisation makes it usable by calls that come from static
// constructors.
constinit EntryState entryState{};

namespace {

using module_link::Kind;

module_link::Header HeaderOf(Kind kind) {
  return module_link::Header{kind, 0};
}

// For calls that carry nothing but their kind: the header alone is the request, and of the answer
// only the status matters.
OStatus Status(Kind kind) {
  const module_link::Header header = HeaderOf(kind);
  return Request(&header, sizeof header, nullptr, 0).status;
}

// The size is tested first, so a null pointer with an oversized size gives kErrorTooLarge, not
// kErrorBadArgument. Null with size 0 passes as an empty message. Callers run this before
// MessageRecord, which narrows the size to 32 bits.
OStatus CheckMessage(const void* message, size_t size) {
  if (size > kernel::kMaxMessageSize) return kernel::kErrorTooLarge;
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  return kernel::kOK;
}

// Leaves replyCapacity at its initial value; DoCall sets it afterwards, because it is the one
// message call whose answer brings reply bytes.
module_link::MessageRequest MessageRecord(Kind kind, OID target, Selector selector, size_t size) {
  module_link::MessageRequest request{};
  request.header = HeaderOf(kind);
  request.target = target;
  request.selector = selector;
  request.size = static_cast<uint32_t>(size);
  return request;
}

// Stands in the table for both the init and the fini hook; this runtime has nothing to do at
// either point.
OStatus StaticHook(int32_t) {
  return kernel::kOK;
}

OStatus DoCall(OID target, Selector selector, const void* message, size_t size, void* reply,
               size_t replySize) {
  OStatus status = CheckMessage(message, size);
  if (status != kernel::kOK) return status;
  if (reply == nullptr && replySize != 0) return kernel::kErrorBadArgument;
  module_link::MessageRequest request = MessageRecord(Kind::kCall, target, selector, size);
  // The same limit goes to the kernel in the record and to Request as the room in `reply`, so both
  // sides agree on how much may come back. A buffer larger than the largest message is announced
  // as kMaxMessageSize.
  const size_t capacity = std::min(replySize, kernel::kMaxMessageSize);
  request.replyCapacity = static_cast<uint32_t>(capacity);
  return Request(&request, sizeof request, message, size, reply, capacity).status;
}

// Pairs with the malloc in DoAllocateHeap. The size is ignored, since free needs only the address,
// and a null address is harmless and still gives kOK.
OStatus DoFreeHeap(void* address, size_t) {
  std::free(address);
  return kernel::kOK;
}

// Returns to its caller like the other calls; the count in exitCalls is all that changes.
OStatus DoExitEntry() {
  // The entry ends when its function returns to the runtime; a nested or
  // repeated ExitEntry must not end it early.
  if (!entryState.inEntry) return kernel::kErrorBadArgument;
  ++entryState.exitCalls;
  return kernel::kOK;
}

OStatus DoFindObjectByName(const char* name, OID* out) {
  if (name == nullptr || out == nullptr) return kernel::kErrorBadArgument;
  module_link::FindObjectRequest request{};
  request.header = HeaderOf(Kind::kFindObject);
  // strnlen stops at the limit, so a name without a terminator is not scanned further. With a
  // limit of 8, a name of seven characters passes, while one of eight is answered as not found
  // without asking the kernel.
  const size_t length = strnlen(name, module_link::kMaxNameSize);
  if (length == module_link::kMaxNameSize) return kernel::kErrorNotFound;
  std::memcpy(request.name, name, length);
  const module_link::Answer answer = Request(&request, sizeof request, nullptr, 0);
  // `out` is written only on kOK, so the caller's variable keeps its old value after a failure.
  if (answer.status == kernel::kOK) *out = answer.oid;
  return answer.status;
}

OStatus DoAllocateHeap(size_t size, void** out) {
  if (out == nullptr) return kernel::kErrorBadArgument;
  // malloc(0) may return null, which the next line would report as kErrorNoMemory. Asking for one
  // byte gives a zero-sized request a real block that DoFreeHeap can take back.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return kernel::kErrorNoMemory;
  *out = block;
  return kernel::kOK;
}

OStatus DoReply(const void* message, size_t size) {
  const OStatus status = CheckMessage(message, size);
  if (status != kernel::kOK) return status;
  // Only the running entry's one waiting caller can be answered; the kernel
  // needs no round trip to say so.
  if (!entryState.inEntry || !entryState.replyDue) return kernel::kErrorNoMessage;
  // Cleared before the reply is stored, so a second Reply in the same entry gets kErrorNoMessage.
  // HoldReply copies the bytes and does not send them yet, so the module may reuse its buffer as
  // soon as this returns.
  entryState.replyDue = false;
  HoldReply(message, size);
  return kernel::kOK;
}

OStatus DoAbort(int32_t, int32_t) {
  // Must come before _exit, since nothing runs after it. Notify does not wait for an answer, and
  // _exit skips static destructors and exit handlers, so no more module code runs on this thread.
  Notify(Kind::kAbort);
  _exit(134);
}

// A valid message to a target that accepts everything cannot fail: it goes
// without a round trip, and the module sees the kOK the kernel would give.
OStatus DoSend(OID target, Selector selector, const void* message, size_t size) {
  const OStatus status = CheckMessage(message, size);
  if (status != kernel::kOK) return status;
  // The first Send to a target finds kPostNever and takes the round trip at the end. If the
  // kernel's answer allows posting, RememberPosting stores it and later Sends to that target take
  // the branch below.
  const uint32_t posting = PostingOf(target);
  if (posting != module_link::kPostNever) {
    const module_link::MessageRequest posted =
        MessageRecord(Kind::kPostedSend, target, selector, size);
    // Only an entry's end is sure to come: outside one (start-up, static
    // destruction) the message goes at once.
    Post(&posted, sizeof posted, message, size,
         posting == module_link::kPostWithNextPacket && entryState.inEntry);
    return kernel::kOK;
  }
  const module_link::MessageRequest request = MessageRecord(Kind::kSend, target, selector, size);
  const module_link::Answer answer = Request(&request, sizeof request, message, size);
  // Learned only from a successful answer. RememberPosting ignores kPostNever, a target it already
  // knows and a full table; in the last case Sends to that target simply keep asking the kernel.
  if (answer.status == kernel::kOK) RememberPosting(target, answer.posting);
  return answer.status;
}

OStatus DoSendForReply(OID target, Selector selector, const void* message, size_t size,
                       ReplyHandle* out) {
  const OStatus status = CheckMessage(message, size);
  if (status != kernel::kOK) return status;
  // Checked before anything is sent: otherwise the message would go out and the handle needed to
  // fetch its reply would be lost. Unlike DoSend this call cannot be posted, because the handle
  // exists only in the kernel's answer.
  if (out == nullptr) return kernel::kErrorBadArgument;
  const module_link::MessageRequest request =
      MessageRecord(Kind::kSendForReply, target, selector, size);
  const module_link::Answer answer = Request(&request, sizeof request, message, size);
  if (answer.status == kernel::kOK) *out = answer.handle;
  return answer.status;
}

OStatus DoGetMyObjectID(OID* out) {
  if (out == nullptr) return kernel::kErrorBadArgument;
  const module_link::Header header = HeaderOf(Kind::kGetMyObjectID);
  const module_link::Answer answer = Request(&header, sizeof header, nullptr, 0);
  if (answer.status == kernel::kOK) *out = answer.oid;
  return answer.status;
}

OStatus DoFinishStartup() {
  return Status(Kind::kFinishStartup);
}

// One record shape serves all the region calls, and fields a call does not use go as zero: the id
// for a new region, the size for every call except kNewRegion.
module_link::RegionRequest RegionRecord(Kind kind, RegionID id, int32_t mode, uint64_t size) {
  module_link::RegionRequest request{};
  request.header = HeaderOf(kind);
  request.region = id;
  request.mode = mode;
  request.size = size;
  return request;
}

// The kernel creates the region and passes its descriptor beside the answer; MapRegion then maps
// it here. `id` and `base` are written only after both steps worked, so a failed call leaves them
// alone.
OStatus DoNewRegion(size_t size, int32_t mode, RegionID* id, void** base) {
  if (id == nullptr || base == nullptr) return kernel::kErrorBadArgument;
  const module_link::RegionRequest request = RegionRecord(Kind::kNewRegion, 0, mode, size);
  int fd = -1;
  const module_link::Answer answer = Request(&request, sizeof request, nullptr, 0, nullptr, 0, &fd);
  if (answer.status != kernel::kOK) {
    // A refused request may still have brought a descriptor, which nobody else would close.
    if (fd >= 0) close(fd);
    return answer.status;
  }
  if (fd < 0) return kernel::kErrorNoMemory;
  // The length comes from the kernel's answer, not from the size the module asked for, so the two
  // need not be equal.
  void* mapped = MapRegion(answer.region, fd, answer.regionSize);
  if (mapped == nullptr) {
    // By now the region exists in the kernel although this process cannot use it, so it is deleted
    // again. The status of that request is ignored because the module gets kErrorNoMemory either
    // way.
    const module_link::RegionRequest drop = RegionRecord(Kind::kDeleteRegion, answer.region, 0, 0);
    (void)Request(&drop, sizeof drop, nullptr, 0);
    return kernel::kErrorNoMemory;
  }
  *id = answer.region;
  *base = mapped;
  return kernel::kOK;
}

// Only the id and the mode reach the kernel; the last two arguments are ignored.
OStatus DoAllowToAttach(RegionID id, int32_t mode, int32_t, int32_t) {
  const module_link::RegionRequest request = RegionRecord(Kind::kAllowAttach, id, mode, 0);
  return Request(&request, sizeof request, nullptr, 0).status;
}

OStatus DoAttach(RegionID id, int32_t mode, void** base) {
  if (base == nullptr) return kernel::kErrorBadArgument;
  const module_link::RegionRequest request = RegionRecord(Kind::kAttach, id, mode, 0);
  // Still -1 after the request when the answer brought no descriptor. That is how a later attach
  // is told from the first one below.
  int fd = -1;
  const module_link::Answer answer = Request(&request, sizeof request, nullptr, 0, nullptr, 0, &fd);
  if (answer.status != kernel::kOK) {
    if (fd >= 0) close(fd);
    return answer.status;
  }
  // The first attach brings the memfd; later ones reuse this process's mapping.
  void* mapped = fd >= 0 ? MapRegion(id, fd, answer.regionSize) : MappedAddress(id);
  // Null either because MapRegion failed or because no descriptor came and this process has no
  // mapping for the id.
  if (mapped == nullptr) return kernel::kErrorNoMemory;
  *base = mapped;
  return kernel::kOK;
}

OStatus DoDetach(RegionID id) {
  // The mapping stays: nothing in this process may point into unmapped memory.
  const module_link::RegionRequest request = RegionRecord(Kind::kDetach, id, 0, 0);
  return Request(&request, sizeof request, nullptr, 0).status;
}

OStatus DoDelete(RegionID id) {
  const module_link::RegionRequest request = RegionRecord(Kind::kDeleteRegion, id, 0, 0);
  const OStatus status = Request(&request, sizeof request, nullptr, 0).status;
  // Unmapped only once the kernel has agreed, so a refused delete leaves the module's pointers
  // into the region valid. This is the one call here that takes a mapping away; after it, those
  // pointers must not be used.
  if (status == kernel::kOK) UnmapRegion(id);
  return status;
}

OStatus DoGetPageSize(size_t* out) {
  if (out == nullptr) return kernel::kErrorBadArgument;
  *out = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return kernel::kOK;
}

// ---- trap services ----

OStatus RegisterEntryTable(trap::RegisterEntryTableRecord* record) {
  // The upper bound keeps the loop below inside `selectors`, which has room for kMaxEntryRows. A
  // count of 0 is allowed and registers a table without selectors.
  if (record->table == nullptr || record->rowCount < 0 ||
      record->rowCount > module_link::kMaxEntryRows) {
    return kernel::kErrorBadArgument;
  }
  Selector selectors[module_link::kMaxEntryRows];
  // Only the selectors cross the link; the rest of each row stays in this process.
  for (int32_t row = 0; row < record->rowCount; ++row) selectors[row] = record->table[row].selector;
  module_link::EntryTableRequest request{};
  request.header = HeaderOf(Kind::kRegisterEntryTable);
  request.rowCount = record->rowCount;
  const OStatus status = Request(&request, sizeof request, selectors,
                                 static_cast<size_t>(record->rowCount) * sizeof(Selector))
                             .status;
  // Set only after the kernel accepted the table, so a refused registration leaves the earlier one
  // in force. The pointer is kept, not a copy of the rows, so the module's table must stay in
  // place and unchanged.
  if (status == kernel::kOK) {
    entryState.table = record->table;
    entryState.rows = record->rowCount;
  }
  return status;
}

// The row count and code go to the kernel as they are, and entryState is not touched.
OStatus AnnounceEntries(trap::AnnounceEntriesRecord* record) {
  module_link::EntryTableRequest request{};
  request.header = HeaderOf(Kind::kAnnounceEntries);
  request.rowCount = record->rowCount;
  request.code = record->code;
  return Request(&request, sizeof request, nullptr, 0).status;
}

OStatus ReceiveReply(trap::ReceiveReplyRecord* record) {
  if (record->buffer == nullptr && record->size != 0) return kernel::kErrorBadArgument;
  module_link::ReceiveReplyRequest request{};
  request.header = HeaderOf(Kind::kReceiveReply);
  request.handle = record->handle;
  // As in DoCall, the capacity told to the kernel is also the limit for the copy into the buffer.
  const size_t capacity = std::min(record->size, kernel::kMaxMessageSize);
  request.capacity = static_cast<uint32_t>(capacity);
  const module_link::Answer answer =
      Request(&request, sizeof request, nullptr, 0, record->buffer, capacity);
  if (answer.status != kernel::kOK) return answer.status;
  // `received` is optional. Request has already cut answer.size to the capacity, so this is the
  // number of bytes really copied. After a failure neither `received` nor handleOut is written.
  if (record->received != nullptr) *record->received = answer.size;
  record->handleOut = answer.handle;
  return kernel::kOK;
}

// Splits a long write into requests of at most kMaxConsoleChunk bytes. With a chunk of 1000, a
// length of 2500 goes as 1000, 1000 and 500. The first error stops the loop, and chunks sent
// before it stay written.
OStatus ConsoleWrite(trap::ConsoleRecord* record) {
  if (record->buffer == nullptr && record->length != 0) return kernel::kErrorBadArgument;
  size_t done = 0;
  // The test comes last so that a write of length 0 still makes one request and returns the
  // kernel's status for the channel.
  do {
    const size_t chunk = std::min(record->length - done, module_link::kMaxConsoleChunk);
    module_link::ConsoleRequest request{};
    request.header = HeaderOf(Kind::kConsoleWrite);
    request.channel = record->channel;
    request.length = static_cast<uint32_t>(chunk);
    const OStatus status = Request(&request, sizeof request, record->buffer + done, chunk).status;
    if (status != kernel::kOK) return status;
    done += chunk;
  } while (done < record->length);
  return kernel::kOK;
}

// Makes a single request of at most kMaxConsoleChunk bytes, so a caller with a larger buffer may
// get less than it asked for and has to call again for more.
OStatus ConsoleRead(trap::ConsoleRecord* record) {
  if (record->buffer == nullptr || record->length == 0) return kernel::kErrorBadArgument;
  module_link::ConsoleRequest request{};
  request.header = HeaderOf(Kind::kConsoleRead);
  request.channel = record->channel;
  const size_t capacity = std::min(record->length, module_link::kMaxConsoleChunk);
  request.length = static_cast<uint32_t>(capacity);
  const module_link::Answer answer =
      Request(&request, sizeof request, nullptr, 0, record->buffer, capacity);
  // `length` goes in as the room in the buffer and comes out as the bytes read. It becomes 0 on an
  // error, so a caller that looks only at the length sees no stale data.
  record->length = answer.status == kernel::kOK ? answer.size : 0;
  return answer.status;
}

// Served from this process's own mappings: no kernel round trip.
OStatus RegionSize(trap::RegionSizeRecord* record) {
  record->size = runtime::MappedSize(record->id);
  // A size of 0 means this process has no mapping for the id, so a region that exists but was
  // never attached here also gives kErrorNoRegion.
  return record->size != 0 ? kernel::kOK : kernel::kErrorNoRegion;
}

// Every trap record has its status word preset to 1; it reads 0 after success
// and the error otherwise.
template <typename Record, OStatus (*Serve)(Record*)>
OStatus ServeAndSetStatus(void* raw) {
  // The cast cannot be checked: the caller must pass the record type that belongs to the group and
  // code. The wrapper gives services with different record types the one signature the table
  // needs.
  auto* record = static_cast<Record*>(raw);
  record->status = Serve(record);
  return record->status;
}

// The trap services this runtime serves, each once.
struct TrapService {
  uint32_t group;
  uint32_t code;
  OStatus (*serve)(void* record);
};
// Each row ties a group and code to the record type its wrapper casts to. A wrong pairing would
// compile and then read the caller's record as another type.
constexpr TrapService kTrapServices[] = {
    {trap::kGroupKernel, trap::kRegisterEntryTable,
     ServeAndSetStatus<trap::RegisterEntryTableRecord, RegisterEntryTable>},
    {trap::kGroupKernel, trap::kAnnounceEntries,
     ServeAndSetStatus<trap::AnnounceEntriesRecord, AnnounceEntries>},
    {trap::kGroupKernel, trap::kReceiveReply,
     ServeAndSetStatus<trap::ReceiveReplyRecord, ReceiveReply>},
    {trap::kGroupConsole, trap::kConsoleWrite,
     ServeAndSetStatus<trap::ConsoleRecord, ConsoleWrite>},
    {trap::kGroupConsole, trap::kConsoleRead, ServeAndSetStatus<trap::ConsoleRecord, ConsoleRead>},
    {trap::kGroupKernel, trap::kRegionSize, ServeAndSetStatus<trap::RegionSizeRecord, RegionSize>},
};

// An unknown group or code leaves the record as it is.
OStatus DoTrap(uint32_t group, uint32_t code, void* record) {
  if (record == nullptr) return kernel::kErrorBadArgument;
  // The first match wins, so a pair listed twice would never reach its second row.
  for (const TrapService& service : kTrapServices) {
    if (service.group == group && service.code == code) return service.serve(record);
  }
  return kernel::kErrorBadArgument;
}

// Built at compile time, so it is complete before any static constructor runs. Members are
// assigned by name, which keeps this independent of their order in KernelCallTable.
constexpr KernelCallTable kTable = [] {
  KernelCallTable table{};
  table.staticInitHook = StaticHook;
  table.staticFiniHook = StaticHook;
  table.call = DoCall;
  table.freeHeapMemory = DoFreeHeap;
  table.exitEntry = DoExitEntry;
  table.findObjectByName = DoFindObjectByName;
  table.allocateHeapMemory = DoAllocateHeap;
  table.reply = DoReply;
  table.abort = DoAbort;
  table.send = DoSend;
  table.sendForReply = DoSendForReply;
  table.getMyObjectID = DoGetMyObjectID;
  table.finishStartup = DoFinishStartup;
  table.newSharedMemoryRegion = DoNewRegion;
  table.allowToAttachMemoryRegion = DoAllowToAttach;
  table.attachMemoryRegion = DoAttach;
  table.detachMemoryRegion = DoDetach;
  table.deleteSharedMemoryRegion = DoDelete;
  table.getPageSize = DoGetPageSize;
  table.trap = DoTrap;
  return table;
}();

}  // namespace
}  // namespace runtime

// Constant initialised as well, so module code may call through it from its own static
// constructors.
constinit const KernelCallTable* const kernelCallTable = &runtime::kTable;
