/*
 * Carries messages between objects and pairs each call with its answer. CheckTarget decides
 * whether a message may go, Post copies it into a module's queue or into systemWork_, and
 * CompleteCall brings a reply or failure back by the token that NewCall gave. Post checks nothing
 * itself, so CheckTarget has to pass first. A continuation runs later, from RunSystemWork, not
 * inside Reply; an answer a module is blocked on becomes its wake, which the scheduler sends.
 */
#include "host/kernel/router.h"

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/kernel_status.h"

namespace platform {

using Bytes = std::vector<uint8_t>;

OStatus Router::CheckTarget(OID from, OID to, Selector selector, size_t size) const {
  if (size > kernel::kMaxMessageSize) return kernel::kErrorTooLarge;
  // For a system object only the size is checked; the lifecycle, entry and queue rules below
  // concern modules.
  if (objects_.FindSystem(to) != nullptr) return kernel::kOK;
  const Module* target = objects_.FindModule(to);
  if (target == nullptr || target->TakesNoMessages()) return kernel::kErrorNoSuchObject;
  // Only boot, restart and shutdown drive a module's lifecycle; anyone else
  // could halt or tear down a module behind the kernel's back.
  if (IsLifecycleSelector(selector) && from != ObjectTable::kKernelOid) {
    return kernel::kErrorNotAllowed;
  }
  if (!target->HasEntry(selector)) return kernel::kErrorNoSuchEntry;
  // A sender that floods a module that has stopped taking messages hurts only itself.
  if (target->Queue().size() >= kMaxQueuedMessages) {
    if (notices_ != nullptr) {
      notices_->Reached(target->Oid(), target->Name(), LimitNotices::Limit::kQueuedMessages,
                        "has " + std::to_string(kMaxQueuedMessages) +
                            " messages waiting, as many as a module may have; senders are "
                            "refused until it takes them");
    }
    return kernel::kErrorNoMemory;
  }
  return kernel::kOK;
}

CallToken Router::NewCall(PendingCall call) {
  // Tokens start at 1, which leaves 0 free to mark a message that expects no reply.
  const CallToken token = nextCall_++;
  calls_.emplace(token, std::move(call));
  return token;
}

const Router::PendingCall* Router::FindCall(CallToken call) const {
  const auto found = calls_.find(call);
  return found == calls_.end() ? nullptr : &found->second;
}

void Router::Post(OID from, OID to, Selector selector, const void* message, size_t size,
                  CallToken call) {
  NoteProgressOf(from, to);
  const auto* bytes = static_cast<const uint8_t*>(message);
  // Delivery comes later, when the sender's buffer may have changed or gone, so the bytes are
  // copied now.
  Bytes copy(bytes, bytes + size);
  if (SystemObject* object = objects_.FindSystem(to)) {
    // The plain pointer stays good in the queue because the object table never removes a system
    // object.
    systemWork_.push_back([object, from, selector, copy = std::move(copy), call]() {
      // Handlers may read up to the largest message: zero-filled past the data.
      Bytes buffer(std::max(copy.size(), kernel::kMaxMessageSize), 0);
      std::copy(copy.begin(), copy.end(), buffer.begin());
      IncomingMessage incoming;
      incoming.from = from;
      incoming.selector = selector;
      incoming.data = buffer.data();
      incoming.size = copy.size();
      incoming.call = call;
      object->OnMessage(incoming);
    });
    return;
  }
  // FindModule gives null for an unknown ID and is not tested here. The table never removes a
  // module, so a target that passed the check is still found.
  objects_.FindModule(to)->Queue().push_back(Module::Queued{from, selector, std::move(copy), call});
}

// A module's message to another module, or to a system object that serves
// it, moves it on; keeping the robot's command stream going does not, since a
// module can do that for good while it waits for something that never comes.
void Router::NoteProgressOf(OID from, OID to) {
  if (from == to || objects_.FindModule(from) == nullptr) return;
  const SystemObject* system = objects_.FindSystem(to);
  // A null system means the target is another module, which counts as progress.
  if (system == nullptr || system->MessagesShowProgress()) scheduler_.NoteProgress();
}

OStatus Router::Send(OID from, OID to, Selector selector, const void* message, size_t size) {
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  const OStatus status = CheckTarget(from, to, selector, size);
  if (status != kernel::kOK) return status;
  Post(from, to, selector, message, size, 0);
  return kernel::kOK;
}

OStatus Router::SendForReply(OID from, OID to, Selector selector, const void* message, size_t size,
                             ReplyContinuation onReply) {
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  const OStatus status = CheckTarget(from, to, selector, size);
  if (status != kernel::kOK) return status;
  // The call is recorded only once the target has passed, so a refused send leaves no entry behind
  // and onReply never runs.
  PendingCall call;
  call.caller = from;
  call.target = to;
  call.route = Route::kContinuation;
  call.continuation = std::move(onReply);
  Post(from, to, selector, message, size, NewCall(std::move(call)));
  return kernel::kOK;
}

OStatus Router::Reply(CallToken call, const void* message, size_t size) {
  if (size > kernel::kMaxMessageSize) return kernel::kErrorTooLarge;
  if (message == nullptr && size != 0) return kernel::kErrorBadArgument;
  // A call is answered once: completing it erases the token, and a second reply ends here.
  if (calls_.find(call) == calls_.end()) return kernel::kErrorNoMessage;
  CompleteCall(call, kernel::kOK, static_cast<const uint8_t*>(message), size);
  return kernel::kOK;
}

void Router::CompleteCall(CallToken token, OStatus status, const uint8_t* reply, size_t size) {
  const auto found = calls_.find(token);
  if (found == calls_.end()) return;
  // The entry leaves the map before the answer is routed, so the token is spent even when the
  // caller is gone or has stopped waiting.
  PendingCall call = std::move(found->second);
  calls_.erase(found);
  if (call.route == Route::kContinuation) {
    if (!call.continuation) return;
    // FailQueued passes a null reply with size 0, which makes an empty copy; the continuation
    // still gets a full zeroed buffer and the size 0.
    Bytes copy(reply, reply + size);
    systemWork_.push_back(
        [continuation = std::move(call.continuation), status, copy = std::move(copy)]() {
          Bytes buffer(std::max(copy.size(), kernel::kMaxMessageSize), 0);
          std::copy(copy.begin(), copy.end(), buffer.begin());
          continuation(status, buffer.data(), copy.size());
        });
    return;
  }
  Module* caller = objects_.FindModule(call.caller);
  if (caller == nullptr || caller->Gone()) return;
  if (call.route == Route::kBlockingCall) {
    AnswerBlockingCall(*caller, token, status, reply, size, call.capacity);
  } else {
    AnswerHandle(*caller, call.handle, status, reply, size);
  }
}

void Router::AnswerBlockingCall(Module& caller, CallToken token, OStatus status,
                                const uint8_t* reply, size_t size, size_t capacity) {
  // A caller that now waits for something else, or for another call, is not woken, and this answer
  // is dropped.
  if (caller.Waiting() != Module::Wait::kCall || caller.AwaitedCall() != token) return;
  Module::Wake wake{};
  wake.answer.header.kind = module_link::Kind::kAnswer;
  wake.answer.status = status;
  // A reply longer than the caller has room for is cut: 300 bytes into a capacity of 100 keep the
  // first 100. A status other than kOK carries no bytes.
  const size_t kept = status == kernel::kOK ? std::min(size, capacity) : 0;
  wake.answer.size = static_cast<uint32_t>(kept);
  wake.bytes.assign(reply, reply + kept);
  caller.EndWait(std::move(wake));
  scheduler_.Woken(caller);
}

void Router::AnswerHandle(Module& caller, int32_t handle, OStatus status, const uint8_t* reply,
                          size_t size) {
  auto& handles = caller.Handles();
  const auto slot = handles.find(handle);
  if (slot == handles.end()) return;
  // The slot gets the whole reply first, so an answer that comes before the caller waits for it is
  // kept. Only a caller already waiting for this very handle goes on to the wake below.
  slot->second.answered = true;
  slot->second.status = status;
  slot->second.reply.assign(reply, reply + size);
  if (caller.Waiting() != Module::Wait::kReceiveReply || caller.AwaitedHandle() != handle) return;
  Module::Wake wake{};
  wake.answer.header.kind = module_link::Kind::kAnswer;
  wake.answer.status = status;
  wake.answer.handle = ReplyHandle{handle, 0};
  const size_t kept = status == kernel::kOK ? std::min(size, caller.AwaitedCapacity()) : 0;
  wake.answer.size = static_cast<uint32_t>(kept);
  wake.bytes.assign(reply, reply + kept);
  // An answer sent in the wake uses up the handle, so its slot goes.
  handles.erase(slot);
  caller.EndWait(std::move(wake));
  scheduler_.Woken(caller);
}

void Router::FailQueued(Module& module) {
  // The queue is taken whole and emptied first, so nothing that completing a call sets off can
  // change the list being walked.
  std::deque<Module::Queued> queue = std::move(module.Queue());
  module.Queue().clear();
  for (const Module::Queued& message : queue) {
    // Plain messages carry call 0 and are dropped without word to their senders.
    if (message.call != 0) CompleteCall(message.call, kernel::kErrorPeerDied, nullptr, 0);
  }
}

void Router::ForgetCallsOf(OID caller) {
  // Calls made to this object stay. A later reply to a forgotten call finds no token and gets
  // kErrorNoMessage.
  std::erase_if(calls_, [caller](const auto& entry) { return entry.second.caller == caller; });
}

void Router::RunSystemWork() {
  while (!systemWork_.empty()) {
    // Each piece is taken off the queue before it runs, since it may add more at the back; the
    // loop runs those too before it returns.
    auto work = std::move(systemWork_.front());
    systemWork_.pop_front();
    work();
  }
}

}  // namespace platform
