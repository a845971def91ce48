/*
 * Carries the calls an object makes to its own entries, using the shared list pendingCalls.
 * LocalSend appends a waiting call and runs the entry at once. The handler's LocalReply takes the
 * call at the back, stores a copy of the answer and moves the call to the front, so answered calls
 * stand before waiting ones. LocalReceive then copies the answer out and destroys the call, while
 * LocalDiscard ends one whose answer is not wanted.
 */
#include "comm/local_call.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "comm/channel_status.h"
#include "framework/entry_table.h"
#include "kernel/kernel_status.h"

namespace {

PendingCallList::iterator Find(const PendingCall* call) {
  return std::find(pendingCalls.begin(), pendingCalls.end(), call);
}

// Compares addresses only and never reads through `call`, so it can be asked about a handle that
// may already be destroyed.
bool IsPending(const PendingCall* call) {
  return call != nullptr && Find(call) != pendingCalls.end();
}

void Destroy(PendingCall* call) {
  const auto position = Find(call);
  if (position != pendingCalls.end()) pendingCalls.erase(position);
  delete call;
}

// Runs `entry` with a private, zero-filled copy of the message, as the kernel
// would deliver it, so a handler never reads past what it was given.
void Deliver(EntryFunction entry, PendingCall* call, const void* message, uint32_t size) {
  alignas(8) uint8_t buffer[kernel::kMaxMessageSize] = {};
  if (size > 0) std::memcpy(buffer, message, size);
  // Set before the entry runs, since IsLocalDelivery recognises the message by this address;
  // LocalSend clears it once the buffer is gone.
  call->delivered = buffer;
  entry(buffer);
}

}  // namespace

OStatus LocalSend(Selector selector, const void* message, uint32_t size, PendingCall** handle) {
  if (handle == nullptr) return comm::kNoHandlePlace;
  *handle = nullptr;
  if (size > kernel::kMaxMessageSize || (size > 0 && message == nullptr)) {
    return kernel::kErrorBadArgument;
  }
  const EntryFunction entry = FindEntry(selector);
  if (entry == nullptr) return comm::kNoLocalEntry;
  auto* call = new (std::nothrow) PendingCall;
  if (call == nullptr) return comm::kNoMemoryForReply;
  *handle = call;
  // Must precede Deliver: the handler's LocalReply looks for its call at the back of the list.
  pendingCalls.push_back(call);

  Deliver(entry, call, message, size);

  if (!IsPending(call)) {  // a nested LocalReply destroyed a call given up meanwhile
    *handle = nullptr;
    return comm::kLocalCallGone;
  }
  call->delivered = nullptr;
  if (call->state != PendingCall::kWaiting) return comm::kOK;
  Destroy(call);
  *handle = nullptr;
  return comm::kNoLocalReply;
}

OStatus LocalReply(const void* data, uint32_t size) {
  if (pendingCalls.empty()) return comm::kNoLocalCaller;
  // During a nested send the list ends in [outer, inner]; the inner answer moves that call to the
  // front, so the next LocalReply reaches outer.
  PendingCall* call = pendingCalls.back();
  if (call == nullptr) {
    pendingCalls.pop_back();
    return comm::kBadLocalCallState;
  }
  switch (call->state) {
    case PendingCall::kWaiting:
      break;
    case PendingCall::kReplied:
    case PendingCall::kReplyLost:
      return comm::kNoLocalCaller;
    case PendingCall::kAbandoned:
      Destroy(call);
      return comm::kLocalCallGone;
    default:
      Destroy(call);
      return comm::kBadLocalCallState;
  }
  pendingCalls.pop_back();
  pendingCalls.push_front(call);
  if (size == 0) {
    call->state = PendingCall::kReplied;
    return comm::kOK;
  }
  // Null data with a nonzero size counts as a failed copy: the state becomes kReplyLost and the
  // sender learns of it from LocalReceive.
  auto* copy = (data == nullptr) ? nullptr : new (std::nothrow) uint8_t[size];
  if (copy == nullptr) {
    call->state = PendingCall::kReplyLost;
    return comm::kNoMemoryForReply;
  }
  std::memcpy(copy, data, size);
  call->reply = copy;
  call->replySize = size;
  call->state = PendingCall::kReplied;
  return comm::kOK;
}

OStatus LocalReceive(PendingCall* handle, void* buffer, uint32_t bufferSize, uint32_t* replySize) {
  if (!IsPending(handle)) return comm::kLocalCallGone;
  switch (handle->state) {
    case PendingCall::kReplied:
      break;
    case PendingCall::kWaiting:
      return comm::kLocalReplyPending;
    case PendingCall::kAbandoned:
      return comm::kLocalCallGone;
    case PendingCall::kReplyLost:
      Destroy(handle);
      return comm::kLocalReplyLost;
    default:
      return comm::kBadLocalCallState;
  }
  // Reported before the size check: a 40-byte reply and a 16-byte buffer give kLocalBufferTooSmall
  // with 40 here, and a retry with 40 bytes succeeds.
  if (replySize != nullptr) *replySize = handle->replySize;
  if (bufferSize == 0) {
    Destroy(handle);
    return comm::kOK;
  }
  if (bufferSize < handle->replySize) return comm::kLocalBufferTooSmall;
  if (handle->reply != nullptr && buffer != nullptr) {
    std::memcpy(buffer, handle->reply, handle->replySize);
  }
  Destroy(handle);
  return comm::kOK;
}

OStatus LocalDiscard(PendingCall* handle) {
  if (!IsPending(handle)) return comm::kLocalCallGone;
  switch (handle->state) {
    case PendingCall::kReplied:
    case PendingCall::kReplyLost:
      Destroy(handle);
      return comm::kOK;
    case PendingCall::kWaiting:
      // Only marked, because LocalSend is still on the stack using this call; the LocalReply that
      // comes for it frees it.
      handle->state = PendingCall::kAbandoned;
      return comm::kOK;
    case PendingCall::kAbandoned:
      return comm::kLocalCallGone;
    default:
      return comm::kBadLocalCallState;
  }
}

OStatus LocalCall(Selector selector, const void* message, uint32_t size, void* reply,
                  uint32_t replySize) {
  PendingCall* handle = nullptr;
  const OStatus sent = LocalSend(selector, message, size, &handle);
  if (sent != comm::kOK) return sent;
  const OStatus received = LocalReceive(handle, reply, replySize);
  // The handle is local to this function, so a call kept for a retry could not be reached again.
  if (received == comm::kLocalBufferTooSmall) (void)LocalDiscard(handle);
  return received;
}

bool IsLocalDelivery(const void* message) {
  // Calls past their delivery have a null `delivered`, which a null message would otherwise match.
  if (message == nullptr) return false;
  return std::any_of(pendingCalls.begin(), pendingCalls.end(), [message](const PendingCall* call) {
    return call != nullptr && call->delivered == message;
  });
}
