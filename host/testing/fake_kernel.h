#pragma once
// An in-process kernel for unit tests. It defines `kernelCallTable`, hosts the
// module's one object (the code under test) and any number of scripted peer
// objects, records every call with its arguments and message bytes, answers
// calls with scripted replies, delivers peers' messages to the module's entries
// one at a time, creates shared memory regions as real memory mapped once more
// for every attaching object, and makes any call fail on request.
//
// One instance per process (`FakeKernel::Get()`), usable from the first static
// constructor on and never destroyed, because module globals call the kernel
// while they are destroyed. Fixtures call `Reset()` in SetUp.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/traps.h"

namespace fake {

using Bytes = std::vector<uint8_t>;

// Kernel call slots as the call table numbers them, plus the trap services
// by name (numbered past every slot).
enum class Slot : int {
  StaticInitHook = kernel_slot::kStaticInitHook,
  StaticFiniHook = kernel_slot::kStaticFiniHook,
  Call = kernel_slot::kCall,
  FreeHeapMemory = kernel_slot::kFreeHeapMemory,
  ExitEntry = kernel_slot::kExitEntry,
  FindObjectByName = kernel_slot::kFindObjectByName,
  AllocateHeapMemory = kernel_slot::kAllocateHeapMemory,
  Reply = kernel_slot::kReply,
  Abort = kernel_slot::kAbort,
  Send = kernel_slot::kSend,
  SendForReply = kernel_slot::kSendForReply,
  GetMyObjectID = kernel_slot::kGetMyObjectID,
  FinishStartup = kernel_slot::kFinishStartup,
  NewSharedMemoryRegion = kernel_slot::kNewSharedMemoryRegion,
  AllowToAttachMemoryRegion = kernel_slot::kAllowToAttachMemoryRegion,
  AttachMemoryRegion = kernel_slot::kAttachMemoryRegion,
  DetachMemoryRegion = kernel_slot::kDetachMemoryRegion,
  DeleteSharedMemoryRegion = kernel_slot::kDeleteSharedMemoryRegion,
  GetPageSize = kernel_slot::kGetPageSize,
  // trap services
  RegisterEntryTable = 100,
  AnnounceEntries = 101,
  ReceiveReply = 102,
  ConsoleWrite = 103,
  ConsoleRead = 104,
};

const char* SlotName(Slot slot);

// One kernel call the module made.
struct CallRecord {
  Slot slot;
  OID target = kNoObject;     // Call, Send, SendForReply
  Selector selector = -1;     // Call, Send, SendForReply
  Bytes bytes{};              // message (Call, Send, SendForReply, Reply), text (console
                              // write), reply received (ReceiveReply)
  size_t size = 0;            // size argument (message size, region size, row count,
                              // reply buffer size for ReceiveReply)
  size_t replySize = 0;       // Call: size of the reply buffer
  RegionID region = 0;        // region calls
  int32_t mode = 0;           // region calls
  std::string name{};         // FindObjectByName
  ReplyHandle handle{-1, 0};  // SendForReply (out), ReceiveReply (in)
  OStatus result = 0;         // what the call returned
};

// A message to a peer object, or from a peer to the module.
struct Message {
  OID from = kNoObject;
  OID to = kNoObject;
  Selector selector = -1;
  Bytes bytes{};
};

// Builds a reply for a request. An empty result means "replied, but wrote
// nothing": the caller's presets stay. std::nullopt means "ended the entry
// without replying" (the caller gets kErrorNoReply).
using Responder = std::function<std::optional<Bytes>(const Message& request)>;

struct Region {
  RegionID id = 0;
  OID owner = kNoObject;
  size_t size = 0;
  bool attachAllowed = false;
  int fd = -1;
  void* ownerBase = nullptr;    // the creator's mapping
  void* moduleBase = nullptr;   // the module's mapping (its own for module regions)
  void* peerBase = nullptr;     // a mapping for scripted peers of a module region
  bool moduleAttached = false;  // the module holds the right to the region
  bool deleted = false;
};

class FakeKernel {
 public:
  static FakeKernel& Get();

  // Forgets objects, scripts, failures, records, regions, queues and console
  // text. The module keeps its OID (0x1234 unless changed).
  void Reset();

  // ---- the module ----
  OID ModuleOid() const { return moduleOid_; }
  void SetModuleOid(OID oid) { moduleOid_ = oid; }
  // Runs the start routine through the terminator row of `table`, as the kernel
  // enters a module, with the growth step word `heapStep`.
  void StartModule(EntryRow* table, uint32_t heapStep = 16384);
  const EntryRow* RegisteredTable() const { return registeredTable_; }
  int32_t RegisteredRows() const { return registeredRows_; }
  // Use `table` for deliveries without running the start routine.
  void UseEntryTable(const EntryRow* table);

  // ---- peer objects ----
  // A scripted peer that FindObjectByName finds under `name`.
  OID AddObject(const std::string& name);
  // A peer with no name (reachable only by its ID).
  OID AddAnonymousObject();
  void RemoveObject(OID oid);  // later calls to it fail with kErrorNoSuchObject

  // Answers every Call and SendForReply to (oid, selector).
  void OnCall(OID oid, Selector selector, Responder responder);
  // Answers with the same bytes every time.
  void ReplyWith(OID oid, Selector selector, Bytes reply);
  // Messages the module sent to (oid, selector) with Call, Send or SendForReply, in order.
  std::vector<Message> MessagesTo(OID oid, Selector selector) const;
  std::vector<Message> MessagesTo(OID oid) const;

  // ---- delivery to the module ----
  // Queues a message from `from` to the module's entry `selector`. Queued messages
  // run one at a time, each to its end, once no entry is running.
  void Post(Selector selector, Bytes bytes, OID from);
  // Delivers every queued message (and those queued meanwhile); returns how many ran.
  int DeliverPending();
  // Post + DeliverPending. Returns false if no row carries `selector`.
  bool Deliver(Selector selector, Bytes bytes, OID from);
  bool InEntry() const { return entryDepth_ > 0; }
  // Replies the module made (Reply), in order; cleared by Reset.
  const std::vector<Bytes>& Replies() const { return replies_; }
  // When true, a Reply outside an entry delivered by the fake fails with
  // kErrorNoMessage, as the kernel does. Off by default so that a test may call
  // a handler directly and still see its reply in Replies().
  bool strictReplies = false;

  // ---- failures ----
  // The next `times` calls of `slot` (or every call when times < 0) return
  // `status` without doing anything.
  void Fail(Slot slot, OStatus status, int times = 1);
  // Calls of `slot` for which `match` is true return `status` (every time).
  void FailWhen(Slot slot, std::function<bool(const CallRecord&)> match, OStatus status);
  void ClearFailures();

  // ---- records ----
  const std::vector<CallRecord>& Calls() const { return calls_; }
  std::vector<CallRecord> CallsOf(Slot slot) const;
  size_t CountOf(Slot slot) const;
  void ClearCalls() { calls_.clear(); }

  // ---- shared memory ----
  // A region created by peer `owner`, `size` bytes, zero-filled. Returns its ID;
  // PeerAddress gives the owner's mapping. The module must attach it itself.
  RegionID CreatePeerRegion(OID owner, size_t size, bool allowAttach = true);
  // The owner's (peer's) mapping of a peer region, or a peer-side second mapping
  // of a region the module created (so a test can read what the module wrote).
  uint8_t* PeerAddress(RegionID id);
  // The module's mapping, or null if the module has not attached/created it.
  uint8_t* ModuleAddress(RegionID id);
  const Region* FindRegion(RegionID id) const;
  // Regions the module created and has not deleted.
  std::vector<RegionID> LiveModuleRegions() const;
  size_t pageSize = 4096;
  // When set (it stays set across Reset), Reset keeps the regions the module
  // created and has not deleted, mapped and recorded: module globals such as
  // the shared memory unit allocator hold them from one test to the next.
  void KeepModuleRegionsAcrossReset(bool keep) { keepModuleRegions_ = keep; }

  // ---- console ----
  void PushConsoleInput(const std::string& text);  // read by console read traps
  std::string TakeConsoleOutput();                 // channels 1 and 2, as written
  const std::string& ConsoleOutput() const { return console_; }

  // ---- the kernel call table (used by the defined `kernelCallTable`) ----
  OStatus DoCall(OID target, Selector selector, const void* message, size_t size, void* reply,
                 size_t replySize);
  OStatus DoExitEntry();
  OStatus DoFindObjectByName(const char* name, OID* out);
  OStatus DoReply(const void* message, size_t size);
  OStatus DoAbort();
  OStatus DoSend(OID target, Selector selector, const void* message, size_t size);
  OStatus DoSendForReply(OID target, Selector selector, const void* message, size_t size,
                         ReplyHandle* out);
  OStatus DoGetMyObjectID(OID* out);
  OStatus DoFinishStartup();
  OStatus DoNewSharedMemoryRegion(size_t size, int32_t mode, RegionID* id, void** base);
  OStatus DoAllowToAttach(RegionID id, int32_t mode);
  OStatus DoAttach(RegionID id, int32_t mode, void** base);
  OStatus DoDetach(RegionID id);
  OStatus DoDelete(RegionID id);
  OStatus DoGetPageSize(size_t* out);
  OStatus DoTrap(uint32_t group, uint32_t code, void* record);
  OStatus DoHook(Slot slot);

  int ExitEntryCount() const { return exitEntries_; }

 private:
  FakeKernel() = default;
  struct Failure {
    Slot slot;
    OStatus status;
    int times;  // < 0: forever
    std::function<bool(const CallRecord&)> match;
  };
  struct PendingReply {
    ReplyHandle handle;
    std::optional<Bytes> reply;
  };
  struct Pending {
    Selector selector;
    Bytes bytes;
    OID from;
  };

  // Records `record`; returns the injected failure status, if any.
  std::optional<OStatus> Enter(CallRecord& record);
  OStatus Finish(CallRecord& record, OStatus status);
  std::optional<Bytes> Answer(OID target, Selector selector, const void* message, size_t size);
  EntryFunction FindRow(Selector selector) const;
  OStatus ConsoleRead(trap::ConsoleRecord* record);
  OStatus ReceiveReply(trap::ReceiveReplyRecord* record);
  void UnmapRegion(Region& region);

  OID moduleOid_ = 0x1234;
  OID nextOid_ = 0x2000;
  RegionID nextRegion_ = 1;
  int32_t nextHandle_ = 1;
  std::map<std::string, OID> names_;
  std::map<OID, bool> objects_;
  std::map<std::pair<OID, Selector>, Responder> responders_;
  std::vector<Message> sent_;
  std::vector<Failure> failures_;
  std::vector<CallRecord> calls_;
  std::vector<Bytes> replies_;
  std::vector<PendingReply> pendingReplies_;
  std::deque<Pending> queue_;
  std::map<RegionID, Region> regions_;
  std::string consoleInput_;
  std::string console_;
  const EntryRow* registeredTable_ = nullptr;
  int32_t registeredRows_ = 0;
  const EntryRow* deliveryTable_ = nullptr;
  int entryDepth_ = 0;
  bool replyPending_ = false;  // the running delivered entry may still Reply
  int exitEntries_ = 0;
  bool keepModuleRegions_ = false;
};

// Little-endian helpers for building and reading raw messages in tests.
void PutU32(Bytes& bytes, size_t offset, uint32_t value);
void PutU16(Bytes& bytes, size_t offset, uint16_t value);
uint32_t GetU32(const Bytes& bytes, size_t offset);
int32_t GetI32(const Bytes& bytes, size_t offset);
uint16_t GetU16(const Bytes& bytes, size_t offset);
Bytes Words(std::initializer_list<uint32_t> words);  // consecutive 32-bit words
// The NUL-terminated text at `offset` of `bytes`, cut at their end.
std::string TextAt(const Bytes& bytes, size_t offset);

}  // namespace fake
