#pragma once
// The record of one local call (a message an object sends to one of its own
// entries through the loop-back), and the module-wide list of them.

#include <cstdint>
#include <list>

struct PendingCall {
  static constexpr int32_t kWaiting = 0;    // the handler has not replied yet
  static constexpr int32_t kReplied = 1;    // `reply` holds the answer
  static constexpr int32_t kAbandoned = 2;  // the caller gave the call up
  static constexpr int32_t kReplyLost = 3;  // the reply could not be copied

  uint8_t* reply = nullptr;  // owned copy of the reply; null for an empty one
  uint32_t replySize = 0;
  int32_t state = kWaiting;
  // The buffer LocalSend handed to the entry, while the entry runs. It tells a
  // handler that its message came through the loop-back and not the kernel.
  const void* delivered = nullptr;

  PendingCall() = default;
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;
  ~PendingCall() { delete[] reply; }
};

// Waiting calls at the back (the newest last), replied ones moved to the front,
// so nested local calls are answered innermost first.
using PendingCallList = std::list<PendingCall*>;

// Defined in the module's globals unit, before the module's object.
extern PendingCallList pendingCalls;
