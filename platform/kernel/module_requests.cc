// The kernel's side of the module link: every request a module process makes,
// checked against the packet it came in before anything is trusted.

#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kernel/kernel_calls.h"
#include "kernel/kernel_status.h"
#include "kernel/traps.h"
#include "platform/kernel/kernel.h"

namespace platform {
namespace {

using module_link::Kind;

// Handles a module may leave unreceived before SendForReply refuses more.
constexpr size_t kMaxOpenHandles = 4096;

// Copies the record out instead of casting the pointer, since the packet promises no alignment for
// Record. Only a lower bound is checked: a longer packet passes, and callers that expect a tail
// compare its length themselves.
template <typename Record>
bool ReadRecord(const uint8_t* packet, size_t size, Record& record) {
  if (size < sizeof(Record)) return false;
  std::memcpy(&record, packet, sizeof(Record));
  return true;
}

}  // namespace

void Kernel::OnLinkEvent(OID oid, uint32_t events) {
  Module* module = FindModule(oid);
  if (module == nullptr || module->state == ModuleState::kGone) return;
  // One packet per readiness report: the link is level-triggered, so a second
  // packet is reported again, and the common case saves a system call.
  const ssize_t received =
      recv(module->process.LinkFd(), packet_.data(), packet_.size(), MSG_DONTWAIT);
  // recv cuts a longer packet to the size of the buffer, so packet_ has to be larger than
  // kMaxPacket for this test to catch an oversized one.
  if (received > static_cast<ssize_t>(module_link::kMaxPacket)) {
    Drop(*module, "sent an oversized packet");
  } else if (received > 0) {
    HandlePacket(*module, packet_.data(), static_cast<size_t>(received));
  } else if (received < 0 && (errno == EAGAIN || errno == EINTR)) {
    // With a hang-up or error flagged, a module kept here would be reported again at once, as the
    // link is level-triggered. Without one, a later report reads the packet.
    if ((events & (EPOLLHUP | EPOLLERR)) != 0) Drop(*module, "");
  } else {
    Drop(*module, "");  // the link ended: the process is ending; the reaper reports how
  }
}

// Dispatches on the header alone; handlers that need more read the same bytes again as their own
// record. A kind that expects an answer must end in SendAnswer, now or after a wait, or in Drop,
// because answerOwed makes the module's next request fatal.
void Kernel::HandlePacket(Module& module, const uint8_t* packet, size_t size) {
  module_link::Header header{};
  if (!ReadRecord(packet, size, header)) {
    Drop(module, "sent a malformed packet");
    return;
  }
  if (module.answerOwed) {
    Drop(module, "made a request before its previous one was answered");
    return;
  }
  const Kind kind = header.kind;
  // Set before the switch, since a handler may answer at once and SendAnswer clears it. Set
  // afterwards, it would stay true with no answer pending, and the next request would drop the
  // module.
  module.answerOwed = kind != Kind::kEntryDone && kind != Kind::kAbort && kind != Kind::kReply;
  switch (kind) {
    case Kind::kCall:
    case Kind::kSend:
    case Kind::kSendForReply:
      HandleMessageRequest(module, packet, size);
      return;
    case Kind::kReceiveReply:
      HandleReceiveReply(module, packet, size);
      return;
    case Kind::kReply:
      HandleReply(module, packet, size);
      return;
    case Kind::kFindObject:
      HandleFindObject(module, packet, size);
      return;
    case Kind::kGetMyObjectID: {
      module_link::Answer answer{};
      answer.status = kernel::kOK;
      answer.oid = module.oid;
      SendAnswer(module, answer, nullptr, 0);
      return;
    }
    case Kind::kRegisterEntryTable:
    case Kind::kAnnounceEntries:
      HandleEntryTable(module, packet, size, kind == Kind::kAnnounceEntries);
      return;
    case Kind::kFinishStartup:
      HandleFinishStartup(module);
      return;
    case Kind::kNewRegion:
    case Kind::kAllowAttach:
    case Kind::kAttach:
    case Kind::kDetach:
    case Kind::kDeleteRegion:
      HandleRegion(module, kind, packet, size);
      return;
    case Kind::kConsoleWrite:
    case Kind::kConsoleRead:
      HandleConsole(module, kind, packet, size);
      return;
    case Kind::kAbort:
      Drop(module, "called Abort");
      return;
    case Kind::kEntryDone:
      HandleEntryDone(module, packet, size);
      return;
    default:
      Drop(module, "sent an unknown request");
      return;
  }
}

// ---------------------------------------------------------------- messages

void Kernel::HandleMessageRequest(Module& module, const uint8_t* packet, size_t size) {
  // ReadRecord comes first: once it succeeds, size is at least sizeof request and the subtraction
  // cannot wrap. The tail must match exactly, so a request announcing 10 bytes is dropped if 9 or
  // 11 follow.
  module_link::MessageRequest request{};
  if (!ReadRecord(packet, size, request) || size - sizeof request != request.size) {
    Drop(module, "sent a message whose size does not match its packet");
    return;
  }
  const uint8_t* message = packet + sizeof request;
  switch (request.header.kind) {
    case Kind::kSend:
      Answer(module, Send(module.oid, request.target, request.selector, message, request.size));
      return;
    case Kind::kCall:
      HandleCall(module, request, message);
      return;
    default:
      HandleSendForReply(module, request, message);
      return;
  }
}

// Blocks the caller by sending no answer: on success the request stays owed until a wake brings
// the result. A refused target is answered at once and creates no PendingCall.
void Kernel::HandleCall(Module& module, const module_link::MessageRequest& request,
                        const uint8_t* message) {
  OStatus status = CheckTarget(module.oid, request.target, request.selector, request.size);
  // Nobody could ever answer: the caller is the one object that would have to.
  if (status == kernel::kOK && request.target == module.oid) status = kernel::kErrorBadArgument;
  if (status != kernel::kOK) {
    Answer(module, status);
    return;
  }
  PendingCall call;
  call.caller = module.oid;
  call.target = request.target;
  call.route = Route::kBlockingCall;
  call.capacity = request.replyCapacity;
  // The call, its token and the wait are in place before Post hands over the message, so a
  // completion finds a caller already waiting for this token.
  const CallToken token = NewCall(std::move(call));
  module.waitCall = token;
  BeginWait(module, Wait::kCall);
  Post(module.oid, request.target, request.selector, message, request.size, token);
}

// Unlike a call, this answers at once, with a handle that HandleReceiveReply looks up later. With
// 4095 handles open a new one is still given; with 4096 the answer is kErrorNoMemory and nothing
// is posted.
void Kernel::HandleSendForReply(Module& module, const module_link::MessageRequest& request,
                                const uint8_t* message) {
  OStatus status = CheckTarget(module.oid, request.target, request.selector, request.size);
  if (status == kernel::kOK && module.handles.size() >= kMaxOpenHandles) {
    status = kernel::kErrorNoMemory;
  }
  if (status != kernel::kOK) {
    Answer(module, status);
    return;
  }
  PendingCall call;
  call.caller = module.oid;
  call.target = request.target;
  call.route = Route::kHandle;
  call.handle = module.nextHandle++;
  const int32_t handle = call.handle;
  const CallToken token = NewCall(std::move(call));
  module.handles[handle].call = token;
  Post(module.oid, request.target, request.selector, message, request.size, token);
  module_link::Answer answer{};
  answer.status = kernel::kOK;
  answer.handle = ReplyHandle{handle, 0};
  SendAnswer(module, answer, nullptr, 0);
}

// An unknown handle gets an error and does not end the module. For a known one, a stored reply is
// handed over at once, a call to the module itself is refused, and otherwise the request stays
// unanswered while the module waits.
void Kernel::HandleReceiveReply(Module& module, const uint8_t* packet, size_t size) {
  module_link::ReceiveReplyRequest request{};
  if (!ReadRecord(packet, size, request)) {
    Drop(module, "sent a malformed ReceiveReply");
    return;
  }
  const int32_t handle = request.handle.id;
  const auto slot = module.handles.find(handle);
  if (slot == module.handles.end()) {
    Answer(module, kernel::kErrorNoHandle);
    return;
  }
  module.waitHandle = handle;
  module.waitCapacity = request.capacity;
  if (slot->second.answered) {
    // Set directly and not through BeginWait, which in fast mode would give up the baton although
    // the reply is already here.
    module.wait = Wait::kReceiveReply;
    // A copy, so the reply bytes stay valid whatever AnswerHandle does to the slot.
    const HandleSlot answered = slot->second;
    AnswerHandle(module, handle, answered.status, answered.reply.data(), answered.reply.size());
    if (module.wake.has_value()) SendWake(module);
    return;
  }
  const auto call = calls_.find(slot->second.call);
  if (call != calls_.end() && call->second.target == module.oid) {
    Answer(module, kernel::kErrorBadArgument);  // its own entry could never answer meanwhile
    return;
  }
  BeginWait(module, Wait::kReceiveReply);
}

void Kernel::HandleReply(Module& module, const uint8_t* packet, size_t size) {
  module_link::ReplyRequest request{};
  if (!ReadRecord(packet, size, request) || size - sizeof request != request.size) {
    Drop(module, "sent a reply whose size does not match its packet");
    return;
  }
  TakeReply(module, packet + sizeof request, request.size);
}

void Kernel::TakeReply(Module& module, const uint8_t* reply, size_t size) {
  // The runtime refuses these itself; a module that sends them anyway has
  // nobody to tell, so they change nothing.
  if (size > kernel::kMaxMessageSize || module.state != ModuleState::kInEntry ||
      module.entryCall == 0 || module.entryReplied) {
    return;
  }
  // Marked before the call completes, so an entry replies once: if kReply is followed by an entry
  // end carrying another reply, the first stands and the second is ignored.
  module.entryReplied = true;
  CompleteCall(module.entryCall, kernel::kOK, reply, size);
}

// Settles the entry's caller before the module turns idle. If the entry serves call 7, an end that
// is a bare header gives call 7 kErrorNoReply unless an earlier kReply was taken; an end with an
// accepted reply completes it with kOK.
void Kernel::HandleEntryDone(Module& module, const uint8_t* packet, size_t size) {
  if (module.state != ModuleState::kInEntry) {
    Drop(module, "ended an entry it was not running");
    return;
  }
  module_link::ReplyRequest withReply{};
  // Anything longer than a header must be a full ReplyRequest with hasReply 1 and an exact tail.
  // If TakeReply refuses the reply for its size, entryReplied stays false and the caller still
  // gets kErrorNoReply below.
  if (size > sizeof(module_link::Header)) {
    if (!ReadRecord(packet, size, withReply) || withReply.hasReply != 1 ||
        size - sizeof withReply != withReply.size) {
      Drop(module, "sent an entry end whose size does not match its packet");
      return;
    }
    TakeReply(module, packet + sizeof withReply, withReply.size);
  }
  // A caller whose target ends its entry without replying hears so at once.
  if (module.entryCall != 0 && !module.entryReplied) {
    CompleteCall(module.entryCall, kernel::kErrorNoReply, nullptr, 0);
  }
  module.entryCall = 0;
  module.entryReplied = false;
  module.wait = Wait::kNone;
  module.state = ModuleState::kIdle;
  if (baton_ == module.oid) baton_ = kNoObject;
}

// ---------------------------------------------------------------- start-up

void Kernel::HandleFindObject(Module& module, const uint8_t* packet, size_t size) {
  module_link::FindObjectRequest request{};
  if (!ReadRecord(packet, size, request)) {
    Drop(module, "sent a malformed FindObjectByName");
    return;
  }
  // The search stays inside the field: a name that fills it without a NUL is refused, as its
  // length would be unknown.
  const char* end = static_cast<const char*>(std::memchr(request.name, '\0', sizeof request.name));
  module_link::Answer answer{};
  if (end == nullptr) {
    answer.status = kernel::kErrorBadArgument;
  } else {
    answer.oid = FindObject(std::string(request.name, static_cast<size_t>(end - request.name)));
    answer.status = answer.oid == kNoObject ? kernel::kErrorNotFound : kernel::kOK;
  }
  SendAnswer(module, answer, nullptr, 0);
}

// Two requests share this record. Registering copies the rows, once per module; announcing changes
// nothing and only confirms that a table is there and that the code and row count agree with it.
void Kernel::HandleEntryTable(Module& module, const uint8_t* packet, size_t size, bool announce) {
  module_link::EntryTableRequest request{};
  if (!ReadRecord(packet, size, request)) {
    Drop(module, "sent a malformed entry table request");
    return;
  }
  if (announce) {
    const bool matches = module.tableRegistered && request.code == trap::kAnnounceCode &&
                         request.rowCount == static_cast<int32_t>(module.selectors.size());
    Answer(module, matches ? kernel::kOK : kernel::kErrorBadArgument);
    return;
  }
  // The range test runs before the cast, which would turn -1 into a huge size_t. After it, 3 rows
  // need exactly 3 * sizeof(Selector) bytes behind the record, and the copy below relies on that.
  if (request.rowCount < 0 || request.rowCount > module_link::kMaxEntryRows ||
      size - sizeof request != static_cast<size_t>(request.rowCount) * sizeof(Selector)) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  if (module.tableRegistered) {
    Answer(module, kernel::kErrorBadArgument);  // the table never changes once handed over
    return;
  }
  module.selectors.resize(static_cast<size_t>(request.rowCount));
  std::memcpy(module.selectors.data(), packet + sizeof request,
              module.selectors.size() * sizeof(Selector));
  module.tableRegistered = true;
  Answer(module, kernel::kOK);
}

// Succeeds once per module, as the state has to be kStarting. The state changes before the answer
// goes out: a failed send drops the module, and setting kIdle after that would bring a gone module
// back.
void Kernel::HandleFinishStartup(Module& module) {
  if (module.state != ModuleState::kStarting) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  module.state = ModuleState::kIdle;
  if (baton_ == module.oid) baton_ = kNoObject;
  Answer(module, kernel::kOK);
  // If the answer failed, Drop has already queued started(false) and emptied the callback, so
  // start-up is reported one way only. The reset is needed because a moved-from std::function has
  // unspecified content.
  if (module.started) {
    systemWork_.push_back([started = std::move(module.started)]() { started(true); });
    module.started = nullptr;
  }
}

// ---------------------------------------------------------------- regions

void Kernel::HandleRegion(Module& module, Kind kind, const uint8_t* packet, size_t size) {
  module_link::RegionRequest request{};
  if (!ReadRecord(packet, size, request)) {
    Drop(module, "sent a malformed region request");
    return;
  }
  switch (kind) {
    case Kind::kNewRegion: {
      if (request.mode != kernel::kRegionModeShared) {
        Answer(module, kernel::kErrorBadArgument);
        return;
      }
      RegionTable::Region* region = nullptr;
      const OStatus status = regions_.Create(module.oid, request.size, &region);
      if (status != kernel::kOK) {
        Answer(module, status);
        return;
      }
      AnswerWithRegion(module, *region);
      return;
    }
    case Kind::kAllowAttach:
      if (request.mode != 1 && request.mode != 2) {
        Answer(module, kernel::kErrorBadArgument);
        return;
      }
      Answer(module, regions_.AllowAttach(module.oid, request.region));
      return;
    case Kind::kAttach:
      HandleAttach(module, request);
      return;
    case Kind::kDetach:
      Answer(module, regions_.Detach(module.oid, request.region));
      return;
    default: {
      const OStatus status = regions_.Delete(module.oid, request.region);
      // Only a successful delete forgets the mapping. Detach leaves the mark, so a later attach is
      // told to reuse what is mapped.
      if (status == kernel::kOK) module.mapped.erase(request.region);
      Answer(module, status);
      return;
    }
  }
}

void Kernel::HandleAttach(Module& module, const module_link::RegionRequest& request) {
  if (request.mode != kernel::kAttachReadWrite) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  RegionTable::Region* region = nullptr;
  const OStatus status = regions_.Attach(module.oid, request.region, &region);
  if (status != kernel::kOK) {
    Answer(module, status);
    return;
  }
  AnswerWithRegion(module, *region);
}

// Serves both creation and attach. The first answer for a region has mapNeeded 1 and carries the
// descriptor; after a detach, attaching again gives mapNeeded 0 and fd -1.
void Kernel::AnswerWithRegion(Module& module, const RegionTable::Region& region) {
  module_link::Answer answer{};
  answer.status = kernel::kOK;
  answer.region = region.id;
  answer.regionSize = region.size;
  // Each process maps a region once; later attaches reuse its mapping, so the
  // descriptor travels only the first time.
  const bool first = !module.mapped[region.id];
  module.mapped[region.id] = true;
  answer.mapNeeded = first ? 1 : 0;
  SendAnswer(module, answer, nullptr, 0, first ? region.fd : -1);
}

// ---------------------------------------------------------------- console

void Kernel::HandleConsole(Module& module, Kind kind, const uint8_t* packet, size_t size) {
  module_link::ConsoleRequest request{};
  if (!ReadRecord(packet, size, request)) {
    Drop(module, "sent a malformed console request");
    return;
  }
  if (kind == Kind::kConsoleWrite) {
    if (size - sizeof request != request.length) {
      Drop(module, "sent console text whose size does not match its packet");
      return;
    }
    const bool written = console_.Write(
        request.channel, reinterpret_cast<const char*>(packet + sizeof request), request.length);
    Answer(module, written ? kernel::kOK : kernel::kErrorBadArgument);
    return;
  }
  if (request.channel != 0 || request.length == 0) {
    Answer(module, kernel::kErrorBadArgument);
    return;
  }
  // The callbacks below hold the oid and look the module up when they run, since it may be gone by
  // then.
  const OID oid = module.oid;
  module.wait = Wait::kConsole;  // keeps the baton: time stands still while it waits
  // Reads inside entries 2 and 3 raise no consoleReadStarted event if the kernel sent the entry.
  // The same selectors from another sender do, hence the check of entryFrom.
  const bool handlingShutdown =
      module.entryFrom == kKernelOid && (module.entrySelector == 2 || module.entrySelector == 3);
  if (events_.consoleReadStarted && !handlingShutdown) {
    systemWork_.push_back([this, oid]() { events_.consoleReadStarted(oid); });
  }
  const size_t capacity = std::min<size_t>(request.length, module_link::kMaxConsoleChunk);
  module.consoleReader =
      console_.Read(capacity, [this, oid](OStatus status, const std::string& bytes) {
        // A reader that no longer waits for the console is left alone, so a late result cannot
        // pass for the answer to another request.
        Module* reader = FindModule(oid);
        if (reader == nullptr || reader->wait != Wait::kConsole) return;
        reader->consoleReader = 0;
        // The end of input finishes a line the module has begun (a script's
        // last answer without a line feed); waiting for a new line, the module
        // stays blocked: it cannot take Halt, and shutdown ends it.
        if (status != kernel::kOK && !reader->partialLine) {
          systemWork_.push_back([this, oid]() {
            if (events_.endOfInput) events_.endOfInput(ModuleName(oid));
          });
          return;
        }
        Wake wake{};
        wake.answer.header.kind = Kind::kAnswer;
        wake.answer.status = status;
        wake.answer.size = static_cast<uint32_t>(bytes.size());
        wake.bytes.assign(bytes.begin(), bytes.end());
        // True after "ab", false after "ab" with a line feed or after no bytes. If input ends
        // after "ab", the next read is answered with the failing status; when that brings no bytes
        // the mark turns false, and a further read at the end of input stays blocked.
        reader->partialLine = !bytes.empty() && bytes.back() != '\n';
        reader->wait = Wait::kNone;
        reader->wake = std::move(wake);
      });
}

// ---------------------------------------------------------------- answers

void Kernel::BeginWait(Module& module, Wait wait) {
  module.wait = wait;
  // Only fast mode gives up the baton here; otherwise the waiting module still holds it on return.
  if (settings_.fast && baton_ == module.oid) baton_ = kNoObject;
}

void Kernel::Answer(Module& module, OStatus status) {
  module_link::Answer answer{};
  answer.status = status;
  SendAnswer(module, answer, nullptr, 0);
}

void Kernel::SendWake(Module& module) {
  Wake wake = std::move(*module.wake);
  module.wake.reset();
  SendAnswer(module, wake.answer, wake.bytes.data(), wake.bytes.size());
}

// Ends the owed state and sends record and bytes as one packet. A failed send drops the module, so
// it may be gone on return, and callers must not set its state back to a live one.
void Kernel::SendAnswer(Module& module, module_link::Answer answer, const uint8_t* bytes,
                        size_t size, int fd) {
  answer.header.kind = Kind::kAnswer;
  answer.size = static_cast<uint32_t>(size);
  module.answerOwed = false;
  std::vector<uint8_t> packet(sizeof answer + size);
  std::memcpy(packet.data(), &answer, sizeof answer);
  if (size != 0) std::memcpy(packet.data() + sizeof answer, bytes, size);

  iovec data{packet.data(), packet.size()};
  msghdr header{};
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    // SCM_RIGHTS gives the module its own descriptor for the same object, in the same packet as
    // the answer; the kernel's fd stays open.
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = SOL_SOCKET;
    message->cmsg_type = SCM_RIGHTS;
    message->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(message), &fd, sizeof fd);
  }
  // MSG_DONTWAIT keeps a module that stops reading from blocking the kernel, and MSG_NOSIGNAL
  // turns a closed link into an error instead of SIGPIPE.
  if (sendmsg(module.process.LinkFd(), &header, MSG_DONTWAIT | MSG_NOSIGNAL) !=
      static_cast<ssize_t>(packet.size())) {
    Drop(module, "");
  }
}

// ---------------------------------------------------------------- ends

void Kernel::Drop(Module& module, const std::string& why) {
  // The teardown runs once, even if a step below leads back here for the same module.
  if (module.state == ModuleState::kGone) return;
  if (!why.empty()) {
    char line[256];
    const int length = std::snprintf(line, sizeof line, "kineta: module %s (oid %08x) %s: ended\n",
                                     module.name.c_str(), module.oid, why.c_str());
    // snprintf returns the length the whole line would have had: for 300 it wrote 255 characters,
    // and the limit keeps the write to those.
    if (length > 0) WriteStderr(line, std::min(sizeof line - 1, static_cast<size_t>(length)));
    module.expectedEnd = true;  // said here: the reaper need not say it again
    module.killed = true;
  }
  // Read before the state is overwritten, to know whether a running entry's caller must hear
  // kErrorPeerDied. kGone is set ahead of the other steps, so whatever they call sees the module
  // as ended.
  const bool wasInEntry = module.state == ModuleState::kInEntry;
  module.state = ModuleState::kGone;
  // Unwatched before the close, since the descriptor's number may be reused afterwards.
  if (module.process.LinkFd() >= 0) loop_.Unwatch(module.process.LinkFd());
  module.process.CloseLink();
  module.process.Kill();
  if (baton_ == module.oid) baton_ = kNoObject;
  if (module.consoleReader != 0) console_.CancelRead(module.consoleReader);
  module.consoleReader = 0;
  module.wake.reset();
  module.wait = Wait::kNone;
  if (wasInEntry && module.entryCall != 0 && !module.entryReplied) {
    CompleteCall(module.entryCall, kernel::kErrorPeerDied, nullptr, 0);
  }
  // Calls by others may still sit in the queue, and their callers would wait without end. The
  // calls this module made are just forgotten, as nobody is left to take the replies.
  FailQueued(module);
  ForgetCallsOf(module.oid);
  module.handles.clear();
  regions_.ForgetObject(module.oid);
  const OID oid = module.oid;
  if (module.started) {
    systemWork_.push_back([started = std::move(module.started)]() { started(false); });
    module.started = nullptr;
  }
  // Deferred, so the end is announced after this teardown and behind a queued started(false).
  systemWork_.push_back([this, oid]() {
    AnnounceGone(oid);
    if (events_.moduleEnded) events_.moduleEnded(oid);
  });
}

// Loops over a queue moved out of the module, so the iteration holds even if CompleteCall leads
// back to the module's own queue. Messages with call 0 vanish silently, as nobody waits for them.
void Kernel::FailQueued(Module& module) {
  std::deque<Queued> queue = std::move(module.queue);
  module.queue.clear();
  for (const Queued& message : queue) {
    if (message.call != 0) CompleteCall(message.call, kernel::kErrorPeerDied, nullptr, 0);
  }
}

void Kernel::ForgetCallsOf(OID caller) {
  std::erase_if(calls_, [caller](const auto& entry) { return entry.second.caller == caller; });
}

}  // namespace platform
