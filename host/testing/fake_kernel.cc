/*
 * Imitates the kernel inside a test process: the call table at the end leads through plain
 * functions to one shared FakeKernel, which answers from its own maps of names, objects,
 * responders and regions. Most calls build a CallRecord, ask Enter whether a planned failure
 * applies, check their arguments and end in Finish, so a test can look up afterwards what was
 * called and with what result. Messages that a test posts or the module sends to itself wait in a
 * queue until DeliverPending runs the module's entries, one at a time. Messages to peers are kept
 * for inspection, and scripted responders answer them on the spot. Shared regions are real memory
 * mapped at two addresses, one for the module and one for its peer. There is no locking, so the
 * state must be used from one thread at a time.
 */
#include "host/testing/fake_kernel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fake {
namespace {

FakeKernel& K() {
  return FakeKernel::Get();
}

OStatus TableStaticInit(int32_t) {
  return K().DoHook(Slot::StaticInitHook);
}
OStatus TableStaticFini(int32_t) {
  return K().DoHook(Slot::StaticFiniHook);
}
OStatus TableCall(OID target, Selector selector, const void* message, size_t size, void* reply,
                  size_t replySize) {
  return K().DoCall(target, selector, message, size, reply, replySize);
}
// Heap calls go straight to malloc and free, which must stay a pair. They bypass FakeKernel, so
// they leave no CallRecord and planned failures do not reach them.
OStatus TableFreeHeap(void* address, size_t) {
  std::free(address);
  return 0;
}
OStatus TableExitEntry() {
  return K().DoExitEntry();
}
OStatus TableFind(const char* name, OID* out) {
  return K().DoFindObjectByName(name, out);
}
OStatus TableAllocateHeap(size_t size, void** out) {
  if (out == nullptr) return kernel::kErrorBadArgument;
  *out = std::malloc(size);
  return *out == nullptr ? kernel::kErrorNoMemory : 0;
}
OStatus TableReply(const void* message, size_t size) {
  return K().DoReply(message, size);
}
OStatus TableAbort(int32_t, int32_t) {
  return K().DoAbort();
}
OStatus TableSend(OID target, Selector selector, const void* message, size_t size) {
  return K().DoSend(target, selector, message, size);
}
OStatus TableSendForReply(OID target, Selector selector, const void* message, size_t size,
                          ReplyHandle* out) {
  return K().DoSendForReply(target, selector, message, size, out);
}
OStatus TableGetMyObjectID(OID* out) {
  return K().DoGetMyObjectID(out);
}
OStatus TableFinishStartup() {
  return K().DoFinishStartup();
}
OStatus TableNewRegion(size_t size, int32_t mode, RegionID* id, void** base) {
  return K().DoNewSharedMemoryRegion(size, mode, id, base);
}
// The last two arguments are dropped here, so neither a CallRecord nor a FailWhen condition can
// see them.
OStatus TableAllow(RegionID id, int32_t mode, int32_t, int32_t) {
  return K().DoAllowToAttach(id, mode);
}
OStatus TableAttach(RegionID id, int32_t mode, void** base) {
  return K().DoAttach(id, mode, base);
}
OStatus TableDetach(RegionID id) {
  return K().DoDetach(id);
}
OStatus TableDelete(RegionID id) {
  return K().DoDelete(id);
}
OStatus TablePageSize(size_t* out) {
  return K().DoGetPageSize(out);
}
OStatus TableTrap(uint32_t group, uint32_t code, void* record) {
  return K().DoTrap(group, code, record);
}

// Designated initialisers must follow the member order of KernelCallTable. A member left out would
// compile as a null pointer and crash at the first call through it.
constexpr KernelCallTable kFakeTable = {
    .staticInitHook = TableStaticInit,
    .staticFiniHook = TableStaticFini,
    .call = TableCall,
    .freeHeapMemory = TableFreeHeap,
    .exitEntry = TableExitEntry,
    .findObjectByName = TableFind,
    .allocateHeapMemory = TableAllocateHeap,
    .reply = TableReply,
    .abort = TableAbort,
    .send = TableSend,
    .sendForReply = TableSendForReply,
    .getMyObjectID = TableGetMyObjectID,
    .finishStartup = TableFinishStartup,
    .newSharedMemoryRegion = TableNewRegion,
    .allowToAttachMemoryRegion = TableAllow,
    .attachMemoryRegion = TableAttach,
    .detachMemoryRegion = TableDetach,
    .deleteSharedMemoryRegion = TableDelete,
    .getPageSize = TablePageSize,
    .trap = TableTrap,
};

// A null pointer gives empty bytes whatever the size, so callers can record a message before they
// have checked it.
Bytes Copy(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return p == nullptr ? Bytes{} : Bytes(p, p + size);
}

// Rounds up to whole pages: 1 and 4096 give 4096, 4097 gives 8192, and 0 still gives one page. The
// constant is separate from pageSize, which can change between mapping and unmapping; both must
// arrive at the same length.
size_t RoundToPage(size_t size) {
  constexpr size_t kPage = 4096;
  return size == 0 ? kPage : (size + kPage - 1) / kPage * kPage;
}

}  // namespace

const char* SlotName(Slot slot) {
  switch (slot) {
    case Slot::StaticInitHook:
      return "StaticInitHook";
    case Slot::StaticFiniHook:
      return "StaticFiniHook";
    case Slot::Call:
      return "Call";
    case Slot::FreeHeapMemory:
      return "FreeHeapMemory";
    case Slot::ExitEntry:
      return "ExitEntry";
    case Slot::FindObjectByName:
      return "FindObjectByName";
    case Slot::AllocateHeapMemory:
      return "AllocateHeapMemory";
    case Slot::Reply:
      return "Reply";
    case Slot::Abort:
      return "Abort";
    case Slot::Send:
      return "Send";
    case Slot::SendForReply:
      return "SendForReply";
    case Slot::GetMyObjectID:
      return "GetMyObjectID";
    case Slot::FinishStartup:
      return "FinishStartup";
    case Slot::NewSharedMemoryRegion:
      return "NewSharedMemoryRegion";
    case Slot::AllowToAttachMemoryRegion:
      return "AllowToAttachMemoryRegion";
    case Slot::AttachMemoryRegion:
      return "AttachMemoryRegion";
    case Slot::DetachMemoryRegion:
      return "DetachMemoryRegion";
    case Slot::DeleteSharedMemoryRegion:
      return "DeleteSharedMemoryRegion";
    case Slot::GetPageSize:
      return "GetPageSize";
    case Slot::RegisterEntryTable:
      return "RegisterEntryTable";
    case Slot::AnnounceEntries:
      return "AnnounceEntries";
    case Slot::ReceiveReply:
      return "ReceiveReply";
    case Slot::ConsoleWrite:
      return "ConsoleWrite";
    case Slot::ConsoleRead:
      return "ConsoleRead";
  }
  // Reached only by a value outside the listed slots. With no default case above, the compiler can
  // warn when a new slot has no name here.
  return "?";
}

FakeKernel& FakeKernel::Get() {
  // Never destroyed: module globals call the kernel from their destructors.
  static FakeKernel* instance = new FakeKernel();
  return *instance;
}

// Returns to an empty kernel between tests. The counters for object, region and handle numbers are
// left running, so a number kept from an earlier test does not come to mean a new object. The
// module's own OID and keepModuleRegions_ also stay as they are.
void FakeKernel::Reset() {
  for (auto it = regions_.begin(); it != regions_.end();) {
    const Region& region = it->second;
    // Module globals can outlive a single test and still hold their regions. With
    // keepModuleRegions_ set, the live ones stay mapped at the same address; deleted ones and
    // those of peers go.
    if (keepModuleRegions_ && region.owner == moduleOid_ && !region.deleted) {
      ++it;
      continue;
    }
    UnmapRegion(it->second);
    it = regions_.erase(it);
  }
  names_.clear();
  objects_.clear();
  responders_.clear();
  sent_.clear();
  failures_.clear();
  calls_.clear();
  replies_.clear();
  pendingReplies_.clear();
  queue_.clear();
  consoleInput_.clear();
  console_.clear();
  registeredTable_ = nullptr;
  registeredRows_ = 0;
  deliveryTable_ = nullptr;
  entryDepth_ = 0;
  replyPending_ = false;
  exitEntries_ = 0;
  pageSize = 4096;
  strictReplies = false;
}

// The row that ends the table, marked kNoSelector, carries the start function, so the search for
// the end also finds what to call. The table must have that row or the loop runs past it. The
// start runs outside the queue: replyPending_ is not raised, so with strictReplies a reply sent
// from it is refused.
void FakeKernel::StartModule(EntryRow* table, uint32_t heapStep) {
  int32_t row = 0;
  while (table[row].selector != kNoSelector) ++row;
  // A local copy, because the entry takes a pointer to its argument and may write through it.
  uint32_t step = heapStep;
  table[row].entry(&step);
}

void FakeKernel::UseEntryTable(const EntryRow* table) {
  deliveryTable_ = table;
}

// ---- peers ----

OID FakeKernel::AddObject(const std::string& name) {
  const OID oid = nextOid_++;
  // Adding a name again points it at the new OID; the older object still exists and can be reached
  // by its number.
  names_[name] = oid;
  objects_[oid] = true;
  return oid;
}

OID FakeKernel::AddAnonymousObject() {
  const OID oid = nextOid_++;
  objects_[oid] = true;
  return oid;
}

void FakeKernel::RemoveObject(OID oid) {
  // Responders and recorded messages of the object stay, but calls and sends check objects_ first,
  // so the responders are no longer reached.
  objects_.erase(oid);
  for (auto it = names_.begin(); it != names_.end();) {
    it = it->second == oid ? names_.erase(it) : std::next(it);
  }
}

void FakeKernel::OnCall(OID oid, Selector selector, Responder responder) {
  // A second responder for the same object and selector replaces the first. One that returns
  // nullopt makes the call end in kErrorNoReply.
  responders_[{oid, selector}] = std::move(responder);
}

void FakeKernel::ReplyWith(OID oid, Selector selector, Bytes reply) {
  // The lambda holds its own copy of the reply and gives out a fresh one for each request.
  OnCall(oid, selector, [reply](const Message&) { return std::optional<Bytes>(reply); });
}

// Covers what went to peers by call, send or send-for-reply, in order. A message the module sent
// to itself goes to the queue instead and is found only through CallsOf.
std::vector<Message> FakeKernel::MessagesTo(OID oid, Selector selector) const {
  std::vector<Message> out;
  for (const auto& m : sent_) {
    if (m.to == oid && m.selector == selector) out.push_back(m);
  }
  return out;
}

std::vector<Message> FakeKernel::MessagesTo(OID oid) const {
  std::vector<Message> out;
  for (const auto& m : sent_) {
    if (m.to == oid) out.push_back(m);
  }
  return out;
}

// ---- delivery ----

void FakeKernel::Post(Selector selector, Bytes bytes, OID from) {
  queue_.push_back({selector, std::move(bytes), from});
}

EntryFunction FakeKernel::FindRow(Selector selector) const {
  // A table given to UseEntryTable wins over the one the module registered; passing nullptr there
  // goes back to the registered one.
  const EntryRow* table = deliveryTable_ != nullptr ? deliveryTable_ : registeredTable_;
  if (table == nullptr) return nullptr;
  // The first row with the selector wins. The loop stops before the closing row, so the start
  // function cannot be reached by a message.
  for (int32_t i = 0; table[i].selector != kNoSelector; ++i) {
    if (table[i].selector == selector) return table[i].entry;
  }
  return nullptr;
}

int FakeKernel::DeliverPending() {
  // Keeps entries from nesting: a delivery asked for while an entry runs returns 0, and the outer
  // loop picks up the queued message when that entry returns.
  if (entryDepth_ > 0) return 0;  // runs once the current entry ends
  int delivered = 0;
  while (!queue_.empty()) {
    // Moved out and popped before the entry runs, because the entry may send to its own module and
    // so add to queue_. Such messages are handled in this same loop.
    Pending next = std::move(queue_.front());
    queue_.pop_front();
    EntryFunction entry = FindRow(next.selector);
    // A message without a matching row is dropped and not counted in the result.
    if (entry == nullptr) continue;
    // A buffer as the kernel gives it: the largest message, zero past the bytes.
    std::vector<uint8_t> buffer(kernel::kMaxMessageSize, 0);
    if (!next.bytes.empty()) {
      // Bytes beyond kMaxMessageSize are cut off, since a test can post more than the module could
      // send.
      std::memcpy(buffer.data(), next.bytes.data(), std::min(next.bytes.size(), buffer.size()));
    }
    ++entryDepth_;
    // Marks the time in which strictReplies accepts a reply: from just before the entry starts
    // until it returns.
    replyPending_ = true;
    entry(buffer.data());
    replyPending_ = false;
    --entryDepth_;
    ++delivered;
  }
  return delivered;
}

// False means no row takes the selector, and nothing was queued. Otherwise older queued messages
// run first. Called from inside an entry, it only queues and still returns true.
bool FakeKernel::Deliver(Selector selector, Bytes bytes, OID from) {
  if (FindRow(selector) == nullptr) return false;
  Post(selector, std::move(bytes), from);
  DeliverPending();
  return true;
}

// ---- failures and records ----

void FakeKernel::Fail(Slot slot, OStatus status, int times) {
  // A positive count is used up by matching calls: with times 2, two calls fail and the third goes
  // through. Zero or a negative count lasts until ClearFailures or Reset.
  failures_.push_back({slot, status, times, nullptr});
}

void FakeKernel::FailWhen(Slot slot, std::function<bool(const CallRecord&)> match, OStatus status) {
  // The -1 keeps the failure in force for as long as the condition holds. The condition sees the
  // record as filled in before Enter, so each call sets the fields worth matching first.
  failures_.push_back({slot, status, -1, std::move(match)});
}

void FakeKernel::ClearFailures() {
  failures_.clear();
}

std::vector<CallRecord> FakeKernel::CallsOf(Slot slot) const {
  std::vector<CallRecord> out;
  for (const auto& c : calls_) {
    if (c.slot == slot) out.push_back(c);
  }
  return out;
}

size_t FakeKernel::CountOf(Slot slot) const {
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                           [slot](const CallRecord& c) { return c.slot == slot; }));
}

// Looks for a planned failure, and the earliest one added that matches wins. A hit is recorded
// here, so the caller must return at once without calling Finish, or the call would be listed
// twice. On nullopt nothing has been recorded yet, and the caller has to end in Finish.
std::optional<OStatus> FakeKernel::Enter(CallRecord& record) {
  for (auto it = failures_.begin(); it != failures_.end(); ++it) {
    if (it->slot != record.slot) continue;
    if (it->match && !it->match(record)) continue;
    // Copied first, because the erase below makes the iterator invalid.
    const OStatus status = it->status;
    if (it->times > 0 && --it->times == 0) failures_.erase(it);
    record.result = status;
    calls_.push_back(record);
    return status;
  }
  return std::nullopt;
}

OStatus FakeKernel::Finish(CallRecord& record, OStatus status) {
  record.result = status;
  calls_.push_back(record);
  return status;
}

std::optional<Bytes> FakeKernel::Answer(OID target, Selector selector, const void* message,
                                        size_t size) {
  Message request{moduleOid_, target, selector, Copy(message, size)};
  // Stored before the responder runs, so the request shows up in MessagesTo even when nobody
  // answers it, and the responder can already find it there.
  sent_.push_back(request);
  auto it = responders_.find({target, selector});
  if (it == responders_.end()) return std::nullopt;
  return it->second(request);
}

// ---- the calls ----

OStatus FakeKernel::DoHook(Slot slot) {
  CallRecord record{slot};
  if (auto failed = Enter(record)) return *failed;
  return Finish(record, 0);
}

OStatus FakeKernel::DoCall(OID target, Selector selector, const void* message, size_t size,
                           void* reply, size_t replySize) {
  CallRecord record{Slot::Call, target, selector, Copy(message, size), size, replySize};
  // A planned failure comes before the argument checks, so a test can make even a valid call fail,
  // and a failed call never reaches sent_ or a responder.
  if (auto failed = Enter(record)) return *failed;
  if (message == nullptr && size > 0) return Finish(record, kernel::kErrorBadArgument);
  if (size > kernel::kMaxMessageSize) return Finish(record, kernel::kErrorTooLarge);
  if (target == moduleOid_) return Finish(record, kernel::kErrorBadArgument);  // would deadlock
  if (objects_.count(target) == 0) return Finish(record, kernel::kErrorNoSuchObject);
  std::optional<Bytes> answer = Answer(target, selector, message, size);
  if (!answer) return Finish(record, kernel::kErrorNoReply);
  if (reply != nullptr && !answer->empty()) {
    // Copies no more than the caller's buffer holds. A longer reply is cut and the call still
    // succeeds; after a shorter one the rest of the buffer is untouched.
    std::memcpy(reply, answer->data(), std::min(answer->size(), replySize));
  }
  return Finish(record, 0);
}

OStatus FakeKernel::DoExitEntry() {
  CallRecord record{Slot::ExitEntry};
  // Counted ahead of Enter, so exitEntries_ includes calls that were made to fail.
  ++exitEntries_;
  if (auto failed = Enter(record)) return *failed;
  return Finish(record, 0);
}

OStatus FakeKernel::DoFindObjectByName(const char* name, OID* out) {
  CallRecord record{Slot::FindObjectByName};
  // Set before Enter so that FailWhen can pick out the lookup of one particular name.
  if (name != nullptr) record.name = name;
  if (auto failed = Enter(record)) return *failed;
  if (name == nullptr || out == nullptr) return Finish(record, kernel::kErrorBadArgument);
  auto it = names_.find(name);
  if (it == names_.end()) return Finish(record, kernel::kErrorNotFound);
  *out = it->second;
  return Finish(record, 0);
}

OStatus FakeKernel::DoReply(const void* message, size_t size) {
  CallRecord record{Slot::Reply, kNoObject, -1, Copy(message, size), size};
  if (auto failed = Enter(record)) return *failed;
  // Without strictReplies a reply is accepted at any time, which lets a test call the module's
  // code directly instead of through an entry.
  if (strictReplies && !replyPending_) return Finish(record, kernel::kErrorNoMessage);
  replies_.push_back(Copy(message, size));
  return Finish(record, 0);
}

// Skips Enter, so a planned failure cannot stop it, and it does not return. Console output that
// TakeConsoleOutput has already removed is no longer printed here.
OStatus FakeKernel::DoAbort() {
  CallRecord record{Slot::Abort};
  calls_.push_back(record);
  // Death tests match what the module printed before the stop.
  std::fputs(console_.c_str(), stderr);
  // abort does not promise to flush stdio buffers.
  std::fflush(stderr);
  std::abort();
}

OStatus FakeKernel::DoSend(OID target, Selector selector, const void* message, size_t size) {
  CallRecord record{Slot::Send, target, selector, Copy(message, size), size};
  if (auto failed = Enter(record)) return *failed;
  if (message == nullptr && size > 0) return Finish(record, kernel::kErrorBadArgument);
  if (size > kernel::kMaxMessageSize) return Finish(record, kernel::kErrorTooLarge);
  if (objects_.count(target) == 0 && target != moduleOid_) {
    return Finish(record, kernel::kErrorNoSuchObject);
  }
  // Sending to itself is allowed, unlike calling itself, because the sender does not wait. The
  // message is copied into the queue, so the module may reuse its buffer straight away.
  if (target == moduleOid_) {
    Post(selector, Copy(message, size), moduleOid_);
  } else {
    sent_.push_back({moduleOid_, target, selector, Copy(message, size)});
  }
  return Finish(record, 0);
}

// The responder runs at once and its answer is parked under a new handle until ReceiveReply asks
// for it. A peer that gives no answer still yields a handle and success here; kErrorNoReply
// appears only on receipt.
OStatus FakeKernel::DoSendForReply(OID target, Selector selector, const void* message, size_t size,
                                   ReplyHandle* out) {
  CallRecord record{Slot::SendForReply, target, selector, Copy(message, size), size};
  if (auto failed = Enter(record)) return *failed;
  if (out == nullptr || (message == nullptr && size > 0)) {
    return Finish(record, kernel::kErrorBadArgument);
  }
  if (size > kernel::kMaxMessageSize) return Finish(record, kernel::kErrorTooLarge);
  if (objects_.count(target) == 0) return Finish(record, kernel::kErrorNoSuchObject);
  const ReplyHandle handle{nextHandle_++, 0};
  pendingReplies_.push_back({handle, Answer(target, selector, message, size)});
  *out = handle;
  // Set only on success, so the record of a refused send does not carry a usable handle.
  record.handle = handle;
  return Finish(record, 0);
}

// Hands over a parked answer, with the outcome both returned and written to the record's status. A
// planned failure returns before the search and leaves the answer parked, so the module can try
// the same handle again.
OStatus FakeKernel::ReceiveReply(trap::ReceiveReplyRecord* r) {
  CallRecord record{Slot::ReceiveReply};
  record.handle = r->handle;
  record.size = r->size;
  if (auto failed = Enter(record)) {
    r->status = *failed;
    return *failed;
  }
  auto it =
      std::find_if(pendingReplies_.begin(), pendingReplies_.end(), [&](const PendingReply& p) {
        return p.handle.id == r->handle.id && p.handle.reserved == r->handle.reserved;
      });
  if (it == pendingReplies_.end()) {
    r->status = kernel::kErrorNoHandle;
    return Finish(record, r->status);
  }
  std::optional<Bytes> reply = std::move(it->reply);
  // Each handle works once. It is removed even when there was no reply, so a second receive gets
  // kErrorNoHandle.
  pendingReplies_.erase(it);
  if (!reply) {
    r->status = kernel::kErrorNoReply;
    return Finish(record, r->status);
  }
  const size_t n = std::min(reply->size(), r->size);
  if (r->buffer != nullptr && n > 0) std::memcpy(r->buffer, reply->data(), n);
  // Reports the full length, not the part copied: a 100-byte reply into a 40-byte buffer copies 40
  // and reports 100, which tells the caller it was cut.
  if (r->received != nullptr) *r->received = reply->size();
  r->handleOut = r->handle;
  r->status = 0;
  record.bytes = *reply;
  return Finish(record, 0);
}

OStatus FakeKernel::DoGetMyObjectID(OID* out) {
  CallRecord record{Slot::GetMyObjectID};
  if (auto failed = Enter(record)) return *failed;
  if (out == nullptr) return Finish(record, kernel::kErrorBadArgument);
  *out = moduleOid_;
  return Finish(record, 0);
}

OStatus FakeKernel::DoFinishStartup() {
  return DoHook(Slot::FinishStartup);
}

// ---- shared memory ----

namespace {

// Maps one anonymous memory file at two addresses, so a write through either is seen through the
// other, as between two processes. On failure it undoes its own work; the caller must then ignore
// the output values, which may name closed or unmapped things.
bool MapTwice(size_t size, int* fd, void** first, void** second) {
  *fd = memfd_create("fake-region", 0);
  if (*fd < 0) return false;
  // The new file is empty, and touching a mapping beyond its end would raise SIGBUS. The bytes
  // added here read as zero.
  if (ftruncate(*fd, static_cast<off_t>(size)) != 0) {
    close(*fd);
    return false;
  }
  *first = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
  *second = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
  if (*first == MAP_FAILED || *second == MAP_FAILED) {
    if (*first != MAP_FAILED) munmap(*first, size);
    if (*second != MAP_FAILED) munmap(*second, size);
    close(*fd);
    return false;
  }
  return true;
}

}  // namespace

void FakeKernel::UnmapRegion(Region& region) {
  const size_t mapped = RoundToPage(region.size);
  if (region.ownerBase != nullptr) munmap(region.ownerBase, mapped);
  // In a region the module owns, ownerBase and moduleBase are the same mapping. Unmapping it twice
  // could hit memory that has been mapped there since.
  if (region.moduleBase != nullptr && region.moduleBase != region.ownerBase) {
    munmap(region.moduleBase, mapped);
  }
  if (region.peerBase != nullptr && region.peerBase != region.ownerBase) {
    munmap(region.peerBase, mapped);
  }
  if (region.fd >= 0) close(region.fd);
  region.ownerBase = region.moduleBase = region.peerBase = nullptr;
  region.fd = -1;
}

OStatus FakeKernel::DoNewSharedMemoryRegion(size_t size, int32_t mode, RegionID* id, void** base) {
  CallRecord record{Slot::NewSharedMemoryRegion};
  record.size = size;
  record.mode = mode;
  if (auto failed = Enter(record)) return *failed;
  if (id == nullptr || base == nullptr || size == 0) {
    return Finish(record, kernel::kErrorBadArgument);
  }
  Region region;
  region.id = nextRegion_++;
  region.owner = moduleOid_;
  // Keeps the size asked for, not the rounded one: a 100-byte region maps 4096 bytes but reports
  // 100. UnmapRegion rounds it again.
  region.size = size;
  void* mine = nullptr;
  void* peers = nullptr;
  if (!MapTwice(RoundToPage(size), &region.fd, &mine, &peers)) {
    return Finish(record, kernel::kErrorNoMemory);
  }
  // The module is the owner, so both fields hold its address, and the second mapping is the peer's
  // view.
  region.ownerBase = mine;
  region.moduleBase = mine;
  region.peerBase = peers;
  region.moduleAttached = true;
  regions_[region.id] = region;
  *id = region.id;
  *base = mine;
  record.region = region.id;
  return Finish(record, 0);
}

OStatus FakeKernel::DoAllowToAttach(RegionID id, int32_t mode) {
  CallRecord record{Slot::AllowToAttachMemoryRegion};
  record.region = id;
  record.mode = mode;
  if (auto failed = Enter(record)) return *failed;
  auto it = regions_.find(id);
  // A deleted region stays in regions_ until Reset, so the flag has to be tested as well as the
  // lookup.
  if (it == regions_.end() || it->second.deleted) return Finish(record, kernel::kErrorNoRegion);
  if (it->second.owner != moduleOid_) return Finish(record, kernel::kErrorNotAllowed);
  // DoAttach needs this flag only for regions of others. On the module's own region it is there
  // for a test to see through FindRegion. The mode is recorded but not applied.
  it->second.attachAllowed = true;
  return Finish(record, 0);
}

OStatus FakeKernel::DoAttach(RegionID id, int32_t mode, void** base) {
  CallRecord record{Slot::AttachMemoryRegion};
  record.region = id;
  record.mode = mode;
  if (auto failed = Enter(record)) return *failed;
  if (base == nullptr) return Finish(record, kernel::kErrorBadArgument);
  auto it = regions_.find(id);
  if (it == regions_.end() || it->second.deleted) return Finish(record, kernel::kErrorNoRegion);
  Region& region = it->second;
  // The owner may attach without permission; a peer's region needs the allowAttach given to
  // CreatePeerRegion. The mode is only recorded, as the mapping is readable and writable either
  // way.
  if (region.owner != moduleOid_ && !region.attachAllowed) {
    return Finish(record, kernel::kErrorNotAllowed);
  }
  // Mapped once; the mapping outlives a detach, so attaching again gives the same address.
  region.moduleAttached = true;
  *base = region.moduleBase;
  return Finish(record, 0);
}

OStatus FakeKernel::DoDetach(RegionID id) {
  CallRecord record{Slot::DetachMemoryRegion};
  record.region = id;
  if (auto failed = Enter(record)) return *failed;
  auto it = regions_.find(id);
  if (it == regions_.end() || it->second.deleted) return Finish(record, kernel::kErrorNoRegion);
  // Only the flag changes. For a peer's region ModuleAddress then gives nullptr, and detaching
  // twice is no error.
  it->second.moduleAttached = false;
  return Finish(record, 0);
}

OStatus FakeKernel::DoDelete(RegionID id) {
  CallRecord record{Slot::DeleteSharedMemoryRegion};
  record.region = id;
  if (auto failed = Enter(record)) return *failed;
  auto it = regions_.find(id);
  if (it == regions_.end() || it->second.deleted) return Finish(record, kernel::kErrorNoRegion);
  if (it->second.owner != moduleOid_) return Finish(record, kernel::kErrorNotAllowed);
  // The memory stays mapped until Reset, so a test can still look at what was
  // written and a stale pointer in the code under test is caught by the region
  // records rather than by a crash inside the fake.
  it->second.deleted = true;
  it->second.moduleAttached = false;
  return Finish(record, 0);
}

OStatus FakeKernel::DoGetPageSize(size_t* out) {
  CallRecord record{Slot::GetPageSize};
  if (auto failed = Enter(record)) return *failed;
  if (out == nullptr) return Finish(record, kernel::kErrorBadArgument);
  *out = pageSize;
  return Finish(record, 0);
}

// Makes a region as if another object had created it. Nothing is recorded and no failure applies,
// since this is the test's own action. Returns 0 when the memory cannot be mapped.
RegionID FakeKernel::CreatePeerRegion(OID owner, size_t size, bool allowAttach) {
  Region region;
  region.id = nextRegion_++;
  region.owner = owner;
  region.size = size;
  region.attachAllowed = allowAttach;
  void* theirs = nullptr;
  void* mine = nullptr;
  if (!MapTwice(RoundToPage(size), &region.fd, &theirs, &mine)) return 0;
  // The reverse of a module's region: the peer is the owner, and the module gets the second
  // address once it attaches.
  region.ownerBase = theirs;
  region.moduleBase = mine;
  regions_[region.id] = region;
  return region.id;
}

// Where the test, acting as the peer, reads and writes the region. Works on a deleted region too,
// until Reset unmaps it.
uint8_t* FakeKernel::PeerAddress(RegionID id) {
  auto it = regions_.find(id);
  if (it == regions_.end()) return nullptr;
  Region& region = it->second;
  void* base = region.owner == moduleOid_ ? region.peerBase : region.ownerBase;
  return static_cast<uint8_t*>(base);
}

uint8_t* FakeKernel::ModuleAddress(RegionID id) {
  auto it = regions_.find(id);
  if (it == regions_.end()) return nullptr;
  const Region& region = it->second;
  // The module's own region gives its address even when detached or deleted; a peer's only while
  // attached.
  if (region.owner != moduleOid_ && !region.moduleAttached) return nullptr;
  return static_cast<uint8_t*>(region.moduleBase);
}

// Also finds deleted regions, so a test can check their flags. The pointer leads into regions_ and
// must not be kept across Reset.
const Region* FakeKernel::FindRegion(RegionID id) const {
  auto it = regions_.find(id);
  return it == regions_.end() ? nullptr : &it->second;
}

// What the module created and has not deleted, which makes leaks visible at the end of a test.
std::vector<RegionID> FakeKernel::LiveModuleRegions() const {
  std::vector<RegionID> out;
  for (const auto& [id, region] : regions_) {
    if (region.owner == moduleOid_ && !region.deleted) out.push_back(id);
  }
  return out;
}

// ---- console and traps ----

void FakeKernel::PushConsoleInput(const std::string& text) {
  consoleInput_ += text;
}

std::string FakeKernel::TakeConsoleOutput() {
  std::string out;
  out.swap(console_);
  return out;
}

// On entry length is the room in the buffer, on return the number of bytes read. Every path sets
// it, so a failure or the end of input leaves 0.
OStatus FakeKernel::ConsoleRead(trap::ConsoleRecord* r) {
  CallRecord record{Slot::ConsoleRead};
  record.size = r->length;
  if (auto failed = Enter(record)) {
    r->status = *failed;
    r->length = 0;
    return *failed;
  }
  if (consoleInput_.empty()) {
    r->length = 0;
    r->status = trap::kConsoleEndOfInput;
    return Finish(record, r->status);
  }
  // Gives as many bytes as fit, with no regard to line ends: with room for 4, the input "hello\n"
  // arrives as "hell" and then "o\n".
  const size_t n = std::min(r->length, consoleInput_.size());
  std::memcpy(r->buffer, consoleInput_.data(), n);
  consoleInput_.erase(0, n);
  r->length = n;
  r->status = 0;
  record.bytes = Copy(r->buffer, n);
  return Finish(record, 0);
}

// Selects the service by group and code and reads the raw pointer as that service's record, so the
// caller must pass the matching type. The status goes into the record as well as the return value.
// An unknown pair gives kErrorBadArgument and leaves no CallRecord.
OStatus FakeKernel::DoTrap(uint32_t group, uint32_t code, void* raw) {
  if (raw == nullptr) return kernel::kErrorBadArgument;
  if (group == trap::kGroupKernel && code == trap::kRegisterEntryTable) {
    auto* r = static_cast<trap::RegisterEntryTableRecord*>(raw);
    CallRecord record{Slot::RegisterEntryTable};
    record.size = static_cast<size_t>(r->rowCount);
    if (auto failed = Enter(record)) return r->status = *failed;
    // Keeps the pointer, not a copy, so the module's table must stay in place while messages are
    // delivered.
    registeredTable_ = r->table;
    registeredRows_ = r->rowCount;
    r->status = 0;
    return Finish(record, 0);
  }
  if (group == trap::kGroupKernel && code == trap::kAnnounceEntries) {
    auto* r = static_cast<trap::AnnounceEntriesRecord*>(raw);
    CallRecord record{Slot::AnnounceEntries};
    record.size = static_cast<size_t>(r->rowCount);
    record.mode = r->code;
    if (auto failed = Enter(record)) return r->status = *failed;
    r->status = 0;
    return Finish(record, 0);
  }
  if (group == trap::kGroupKernel && code == trap::kReceiveReply) {
    return ReceiveReply(static_cast<trap::ReceiveReplyRecord*>(raw));
  }
  if (group == trap::kGroupConsole && code == trap::kConsoleWrite) {
    auto* r = static_cast<trap::ConsoleRecord*>(raw);
    CallRecord record{Slot::ConsoleWrite};
    // Copied before Enter, so FailWhen can match on the text. A failed write is recorded with its
    // bytes but adds nothing to console_.
    record.bytes = Copy(r->buffer, r->length);
    record.size = r->length;
    record.mode = r->channel;
    if (auto failed = Enter(record)) return r->status = *failed;
    console_.append(r->buffer, r->length);
    r->status = 0;
    return Finish(record, 0);
  }
  if (group == trap::kGroupConsole && code == trap::kConsoleRead) {
    return ConsoleRead(static_cast<trap::ConsoleRecord*>(raw));
  }
  // Answered without a CallRecord or a look at the planned failures.
  if (group == trap::kGroupKernel && code == trap::kRegionSize) {
    auto* r = static_cast<trap::RegionSizeRecord*>(raw);
    const auto it = regions_.find(r->id);
    const bool mapped = it != regions_.end() && it->second.moduleBase != nullptr;
    r->size = mapped ? it->second.size : 0;
    return r->status = mapped ? kernel::kOK : kernel::kErrorNoRegion;
  }
  return kernel::kErrorBadArgument;
}

// ---- byte helpers ----

void PutU32(Bytes& bytes, size_t offset, uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(Bytes& bytes, size_t offset, uint16_t value) {
  if (bytes.size() < offset + 2) bytes.resize(offset + 2);
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A read that would pass the end gives 0, which looks the same as a stored zero; check the size
// where that matters.
uint32_t GetU32(const Bytes& bytes, size_t offset) {
  if (bytes.size() < offset + 4) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
  return value;
}

int32_t GetI32(const Bytes& bytes, size_t offset) {
  // Reuses the bit pattern, so 0xfffffffe comes back as -2.
  return static_cast<int32_t>(GetU32(bytes, offset));
}

uint16_t GetU16(const Bytes& bytes, size_t offset) {
  if (bytes.size() < offset + 2) return 0;
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// Builds a message of 32-bit fields: {1, 2} gives the eight bytes 01 00 00 00 02 00 00 00.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes bytes;
  size_t offset = 0;
  for (uint32_t w : words) {
    PutU32(bytes, offset, w);
    offset += 4;
  }
  return bytes;
}

std::string TextAt(const Bytes& bytes, size_t offset) {
  std::string text;
  // Ends at the first NUL or the end of the bytes, so unterminated text is fine and an offset past
  // the end gives an empty string.
  for (size_t i = offset; i < bytes.size() && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

}  // namespace fake

// Set from a constant address before any constructor runs, so module globals can already make
// kernel calls while they are being constructed.
const KernelCallTable* const kernelCallTable = &fake::kFakeTable;
