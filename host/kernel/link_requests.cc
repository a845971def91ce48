/*
 * Turns the packets a module sends, over its socket or its lane, into kernel work and answers.
 * OnLinkEvent, DrainLane and TakeLastWords fetch packets into the one shared buffer packet_ and
 * hand them to HandlePacket, which notes the request on the link and branches by kind. In the
 * message handlers a packet that contradicts itself ends the module through Drop, while a
 * well-formed request that cannot be granted gets an error status. Handling a packet can drop the
 * module, so the loops look it up by OID again before each one.
 */
#include "host/kernel/link_requests.h"

#include <sys/epoll.h>

#include <cerrno>

#include "kernel/kernel_status.h"

namespace platform {

using module_link::Kind;
using module_link::ReadRecord;

namespace {

// Handles a module may leave unreceived before SendForReply refuses more.
constexpr size_t kMaxOpenHandles = 4096;

}  // namespace

// The extra byte lets a read come out longer than kMaxPacket, which is how OnLinkEvent and
// NextLeftPacket tell an oversized packet from one of exactly the largest size.
LinkRequests::LinkRequests(Parts parts) : parts_(parts), packet_(module_link::kMaxPacket + 1) {}

void LinkRequests::OnLinkEvent(OID oid, uint32_t events) {
  // One packet per readiness report: the link is level-triggered, so a second
  // packet is reported again, and the common case saves a system call. After
  // a packet that has no answer (a posted Send, a Reply) the module has often
  // sent more with it: those are read at once.
  bool more = true;
  while (more) {
    more = false;
    Module* module = parts_.objects.FindModule(oid);
    if (module == nullptr || module->Gone()) return;
    const ssize_t received = module->Link().Receive(packet_);
    if (received > static_cast<ssize_t>(module_link::kMaxPacket)) {
      parts_.ends.Drop(*module, "sent an oversized packet");
    } else if (received > 0) {
      more = HandlePacket(*module, packet_.data(), static_cast<size_t>(received));
    } else if (received == 0 && !module->Link().PeerClosed()) {
      // A read of 0 bytes can be an empty packet or the end of the link; PeerClosed tells them
      // apart, and only the first is blamed on the module.
      parts_.ends.Drop(*module, "sent an empty packet");
    } else if (received < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Nothing to read is normal unless the event also reported a hang-up or error: then no
      // packet will follow, and the module is dropped without a reason of its own.
      if ((events & (EPOLLHUP | EPOLLERR)) != 0) parts_.ends.Drop(*module, "");
    } else {
      // The link ended: the process is ending; the reaper reports how.
      parts_.ends.Drop(*module, "");
    }
  }
}

// Handles packets until the lane is empty, the module is gone or a sent-ahead entry has begun.
// True also when a bad packet ended the module, since that too is work done; Kernel::ServeLanes
// then reports kHandled and does not go on to wait.
bool LinkRequests::DrainLane(OID oid) {
  bool handled = false;
  for (;;) {
    Module* module = parts_.objects.FindModule(oid);
    if (module == nullptr || module->Gone() || !module->Link().HasLane()) return handled;
    size_t size = 0;
    // Taken before the packet is handled, because handling it may change the answer; the
    // comparison below needs both values.
    const bool aheadBefore = module->HasSentAhead();
    switch (module->Link().ReceiveFromLane(packet_, &size)) {
      case link_ring::RingConsumer::Result::kEmpty:
        module->Link().LaneDrained();
        return handled;
      case link_ring::RingConsumer::Result::kCorrupt:
        parts_.ends.Drop(*module, "wrote a malformed packet or count on its link's lane");
        return true;
      case link_ring::RingConsumer::Result::kPacket:
        handled = true;
        if (size == 0) {
          parts_.ends.Drop(*module, "sent an empty packet");
          return true;
        }
        (void)HandlePacket(*module, packet_.data(), size);
        // An entry sent ahead has begun: what the one before made the kernel
        // do runs first, before its packets are read.
        if (aheadBefore) {
          // Looked up afresh, as HandlePacket may have dropped the module.
          const Module* after = parts_.objects.FindModule(oid);
          if (after == nullptr || !after->HasSentAhead()) return true;
        }
        break;
    }
  }
}

// Handles what a module left behind, in order, up to the first packet that is missing, unreadable
// or waits for an answer. A posted Send or a Reply therefore still counts, while a Call ends the
// loop unhandled.
void LinkRequests::TakeLastWords(OID oid) {
  for (;;) {
    Module* module = parts_.objects.FindModule(oid);
    if (module == nullptr || module->Gone()) return;
    const size_t size = NextLeftPacket(*module);
    module_link::Header header{};
    if (size == 0 || !ReadRecord(packet_.data(), size, header) ||
        ModuleLink::WaitsForAnswer(header.kind)) {
      return;
    }
    (void)HandlePacket(*module, packet_.data(), size);
  }
}

// Returns the size of the next packet in packet_, or 0 when there is none to use: an empty lane or
// socket, a failed read, a corrupt lane and an oversized packet all look the same to
// TakeLastWords, which stops at 0.
size_t LinkRequests::NextLeftPacket(Module& module) {
  // A module on a lane sends nothing on its socket.
  if (module.Link().HasLane()) {
    size_t size = 0;
    const bool got =
        module.Link().ReceiveFromLane(packet_, &size) == link_ring::RingConsumer::Result::kPacket;
    return got ? size : 0;
  }
  const ssize_t received = module.Link().Receive(packet_);
  if (received <= 0 || received > static_cast<ssize_t>(module_link::kMaxPacket)) return 0;
  return static_cast<size_t>(received);
}

// True only for the two kinds after which OnLinkEvent should read again at once; DrainLane ignores
// the result. The kind is copied out of the packet first, so the result does not depend on the
// module or the buffer after the request has run.
bool LinkRequests::HandlePacket(Module& module, const uint8_t* packet, size_t size) {
  module_link::Header header{};
  if (!ReadRecord(packet, size, header)) {
    parts_.ends.Drop(module, "sent a malformed packet");
    return false;
  }
  const Kind kind = header.kind;
  // Must come before the handler runs: it is what holds a module to one unanswered request at a
  // time.
  if (!module.Link().BeginRequest(kind)) {
    parts_.ends.Drop(module, "made a request before its previous one was answered");
    return false;
  }
  HandleRequest(module, kind, packet, size);
  return kind == Kind::kPostedSend || kind == Kind::kReply;
}

void LinkRequests::HandleRequest(Module& module, Kind kind, const uint8_t* packet, size_t size) {
  switch (kind) {
    case Kind::kCall:
    case Kind::kSend:
    case Kind::kPostedSend:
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
      answer.oid = module.Oid();
      SendAnswer(module, answer);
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
      parts_.ends.Drop(module, "called Abort");
      return;
    case Kind::kEntryDone:
      HandleEntryDone(module, packet, size);
      return;
    default:
      parts_.ends.Drop(module, "sent an unknown request");
      return;
  }
}

// ---------------------------------------------------------------- messages

void LinkRequests::HandleMessageRequest(Module& module, const uint8_t* packet, size_t size) {
  module_link::MessageRequest request{};
  // The payload must fill the rest of the packet exactly: with 10 bytes after the request record,
  // request.size has to be 10. ReadRecord is tested first, so the subtraction is reached only with
  // a whole record.
  if (!ReadRecord(packet, size, request) || size - sizeof request != request.size) {
    parts_.ends.Drop(module, "sent a message whose size does not match its packet");
    return;
  }
  // Points into packet_, so it holds only until the next packet is received.
  const uint8_t* message = packet + sizeof request;
  switch (request.header.kind) {
    case Kind::kSend:
      HandleSend(module, request, message);
      return;
    case Kind::kPostedSend:
      HandlePostedSend(module, request, message);
      return;
    case Kind::kCall:
      HandleCall(module, request, message);
      return;
    // Only kSendForReply is left here, since HandleRequest passes on just four kinds.
    default:
      HandleSendForReply(module, request, message);
      return;
  }
}

void LinkRequests::HandleSend(Module& module, const module_link::MessageRequest& request,
                              const uint8_t* message) {
  module_link::Answer answer{};
  answer.status =
      parts_.router.Send(module.Oid(), request.target, request.selector, message, request.size);
  // A system object lives as long as the kernel and takes every message that
  // is not too large: the runtime may post later Sends to it.
  if (answer.status == kernel::kOK && parts_.objects.FindSystem(request.target) != nullptr) {
    // Tells the runtime how it may post later Sends to this target; for any other target the field
    // keeps its default.
    answer.posting =
        parts_.scheduler.Fast() ? module_link::kPostWithNextPacket : module_link::kPostAtOnce;
  }
  SendAnswer(module, answer);
}

void LinkRequests::HandlePostedSend(Module& module, const module_link::MessageRequest& request,
                                    const uint8_t* message) {
  // Only a target the kernel named may be posted to: a status nobody waits
  // for must be one that cannot be an error.
  if (parts_.objects.FindSystem(request.target) == nullptr ||
      request.size > kernel::kMaxMessageSize) {
    parts_.ends.Drop(module, "posted a message the kernel could refuse");
    return;
  }
  (void)parts_.router.Send(module.Oid(), request.target, request.selector, message, request.size);
}

// On success no answer is sent here: the module stays blocked until its call is completed, by the
// target's reply or by the target's entry ending without one. A refused call is answered at once.
void LinkRequests::HandleCall(Module& module, const module_link::MessageRequest& request,
                              const uint8_t* message) {
  OStatus status =
      parts_.router.CheckTarget(module.Oid(), request.target, request.selector, request.size);
  // Nobody could ever answer: the caller is the one object that would have to.
  if (status == kernel::kOK && request.target == module.Oid()) status = kernel::kErrorBadArgument;
  if (status != kernel::kOK) {
    Answer(module, status);
    return;
  }
  Router::PendingCall call;
  call.caller = module.Oid();
  call.target = request.target;
  call.route = Router::Route::kBlockingCall;
  call.capacity = request.replyCapacity;
  const CallToken token = parts_.router.NewCall(std::move(call));
  // The caller is set waiting on the token before the message is posted, so whatever the post sets
  // off finds the wait in place.
  module.AwaitCall(token);
  parts_.scheduler.BeginWait(module, Module::Wait::kCall);
  parts_.router.Post(module.Oid(), request.target, request.selector, message, request.size, token);
}

void LinkRequests::HandleSendForReply(Module& module, const module_link::MessageRequest& request,
                                      const uint8_t* message) {
  OStatus status =
      parts_.router.CheckTarget(module.Oid(), request.target, request.selector, request.size);
  // With 4095 slots held one more is granted; with 4096 the request is refused before a handle,
  // call or message exists.
  if (status == kernel::kOK && module.Handles().size() >= kMaxOpenHandles) {
    status = kernel::kErrorNoMemory;
  }
  if (status != kernel::kOK) {
    Answer(module, status);
    return;
  }
  Router::PendingCall call;
  call.caller = module.Oid();
  call.target = request.target;
  call.route = Router::Route::kHandle;
  call.handle = module.NewHandle();
  // Read before call is moved into the router.
  const int32_t handle = call.handle;
  const CallToken token = parts_.router.NewCall(std::move(call));
  // Ties the handle to its call, so that HandleReceiveReply can find the pending call while no
  // answer has come.
  module.Handles()[handle].call = token;
  parts_.router.Post(module.Oid(), request.target, request.selector, message, request.size, token);
  module_link::Answer answer{};
  answer.status = kernel::kOK;
  answer.handle = ReplyHandle{handle, 0};
  SendAnswer(module, answer);
}

// Three outcomes: an unknown handle gets an error status, a reply that is already there is
// delivered now, and otherwise the module waits until the call is completed.
void LinkRequests::HandleReceiveReply(Module& module, const uint8_t* packet, size_t size) {
  module_link::ReceiveReplyRequest request{};
  if (!ReadRecord(packet, size, request)) {
    parts_.ends.Drop(module, "sent a malformed ReceiveReply");
    return;
  }
  const int32_t handle = request.handle.id;
  const auto slot = module.Handles().find(handle);
  if (slot == module.Handles().end()) {
    Answer(module, kernel::kErrorNoHandle);
    return;
  }
  // Handle and capacity are noted before either path below, as both the immediate and the later
  // answer are for this wait.
  module.AwaitHandle(handle, request.capacity);
  if (slot->second.answered) {
    module.BeginWait(Module::Wait::kReceiveReply);
    // A copy, so the reply bytes passed to AnswerHandle stay valid even if the slot itself is
    // removed meanwhile.
    const Module::HandleSlot answered = slot->second;
    parts_.router.AnswerHandle(module, handle, answered.status, answered.reply.data(),
                               answered.reply.size());
    if (module.HasWake()) parts_.scheduler.SendWake(module);
    return;
  }
  const Router::PendingCall* call = parts_.router.FindCall(slot->second.call);
  // Reached only while unanswered; a message to itself that was already answered is received
  // normally above.
  if (call != nullptr && call->target == module.Oid()) {
    Answer(module, kernel::kErrorBadArgument);  // its own entry could never answer meanwhile
    return;
  }
  parts_.scheduler.BeginWait(module, Module::Wait::kReceiveReply);
}

void LinkRequests::HandleReply(Module& module, const uint8_t* packet, size_t size) {
  module_link::ReplyRequest request{};
  if (!ReadRecord(packet, size, request) || size - sizeof request != request.size) {
    parts_.ends.Drop(module, "sent a reply whose size does not match its packet");
    return;
  }
  TakeReply(module, packet + sizeof request, request.size);
}

// Shared by a separate Reply and by a reply carried in an entry's end.
void LinkRequests::TakeReply(Module& module, const uint8_t* reply, size_t size) {
  // The runtime refuses these itself; a module that sends them anyway has
  // nobody to tell, so they change nothing.
  if (size > kernel::kMaxMessageSize || module.CurrentState() != Module::State::kInEntry) return;
  // Taking the call also clears it, so a second reply in the same entry finds 0 and is ignored.
  const CallToken call = module.TakeOwedCall();
  if (call != 0) parts_.router.CompleteCall(call, kernel::kOK, reply, size);
}

// Accepts two forms: a bare header, or a longer packet whose record carries the entry's reply. The
// reply is delivered first, then any call still owed is failed, and only then is the scheduler
// told that the entry is over.
void LinkRequests::HandleEntryDone(Module& module, const uint8_t* packet, size_t size) {
  if (module.CurrentState() != Module::State::kInEntry) {
    parts_.ends.Drop(module, "ended an entry it was not running");
    return;
  }
  module_link::ReplyRequest withReply{};
  if (size > sizeof(module_link::Header)) {
    if (!ReadRecord(packet, size, withReply) || withReply.hasReply != 1 ||
        size - sizeof withReply != withReply.size) {
      parts_.ends.Drop(module, "sent an entry end whose size does not match its packet");
      return;
    }
    TakeReply(module, packet + sizeof withReply, withReply.size);
  }
  // A caller whose target ends its entry without replying hears so at once.
  const CallToken unanswered = module.TakeOwedCall();
  // After an accepted reply nothing is owed and this is skipped. A reply TakeReply turned down for
  // its size leaves the call owed, so the caller gets kErrorNoReply.
  if (unanswered != 0) parts_.router.CompleteCall(unanswered, kernel::kErrorNoReply, nullptr, 0);
  parts_.scheduler.EntryEnded(module);
}

// ---------------------------------------------------------------- answers

void LinkRequests::Answer(Module& module, OStatus status) {
  // A module that cannot be sent its answer would wait for good, so it is ended with the link's
  // own reason.
  if (!module.Link().SendStatus(status)) parts_.ends.Drop(module, module.Link().SendFailure());
}

void LinkRequests::SendAnswer(Module& module, const module_link::Answer& answer, int fd) {
  if (!module.Link().SendAnswer(answer, nullptr, 0, fd)) {
    parts_.ends.Drop(module, module.Link().SendFailure());
  }
}

}  // namespace platform
