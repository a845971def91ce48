#pragma once
// Messages between objects and the calls waiting for their replies. The router
// checks every send against its target (does it exist, does it take the
// selector, may this sender use it, is its queue full), queues a message for a
// module or posts it as work for a system object, keeps each pending call
// until its reply or failure, and completes it the way its caller waits: a
// module blocked in Call, a reply handle, or a system object's continuation.
// It also owns the queue of system work the kernel runs between deliveries.
// It neither reads module packets nor decides who runs: a module whose answer
// is ready is handed to the scheduler.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "host/kernel/limit_notices.h"
#include "host/kernel/module.h"
#include "host/kernel/object_table.h"
#include "host/kernel/scheduler.h"
#include "host/kernel/system_object.h"
#include "wire/lifecycle_message.h"

namespace platform {

class Router {
 public:
  // Init, Launch, Halt and Teardown: carried to a module only from the kernel.
  static constexpr Selector kFirstLifecycleSelector = lifecycle::kInitSelector;
  static constexpr Selector kLastLifecycleSelector = lifecycle::kTeardownSelector;
  static constexpr bool IsLifecycleSelector(Selector selector) {
    return selector >= kFirstLifecycleSelector && selector <= kLastLifecycleSelector;
  }
  // Messages a module may have waiting before senders are refused.
  static constexpr size_t kMaxQueuedMessages = 10000;

  // How the caller of a pending call waits for its reply.
  enum class Route { kBlockingCall, kHandle, kContinuation };
  struct PendingCall {
    OID caller = kNoObject;
    OID target = kNoObject;
    Route route = Route::kContinuation;
    int32_t handle = 0;
    size_t capacity = 0;
    ReplyContinuation continuation;
  };

  Router(ObjectTable& objects, Scheduler& scheduler) : objects_(objects), scheduler_(scheduler) {}
  // Where a module whose queue is full is said to be.
  void SetNotices(LimitNotices& notices) { notices_ = &notices; }

  // Whether `from` may send this message to `to` now.
  [[nodiscard]] OStatus CheckTarget(OID from, OID to, Selector selector, size_t size) const;
  CallToken NewCall(PendingCall call);
  const PendingCall* FindCall(CallToken call) const;
  // Queues a checked message; `call` is its pending call, or 0.
  void Post(OID from, OID to, Selector selector, const void* message, size_t size, CallToken call);

  [[nodiscard]] OStatus Send(OID from, OID to, Selector selector, const void* message, size_t size);
  [[nodiscard]] OStatus SendForReply(OID from, OID to, Selector selector, const void* message,
                                     size_t size, ReplyContinuation onReply);
  [[nodiscard]] OStatus Reply(CallToken call, const void* message, size_t size);
  // Ends the pending call with `status` and, on success, the reply.
  void CompleteCall(CallToken call, OStatus status, const uint8_t* reply, size_t size);
  // Records the answer of handle `handle`; wakes the caller if it waits for it.
  void AnswerHandle(Module& caller, int32_t handle, OStatus status, const uint8_t* reply,
                    size_t size);

  // `module` is gone: its queued calls fail, and calls it made are forgotten.
  void FailQueued(Module& module);
  void ForgetCallsOf(OID caller);

  void PostWork(std::function<void()> work) { systemWork_.push_back(std::move(work)); }
  bool HasSystemWork() const { return !systemWork_.empty(); }
  void RunSystemWork();

 private:
  void NoteProgressOf(OID from, OID to);
  void AnswerBlockingCall(Module& caller, CallToken call, OStatus status, const uint8_t* reply,
                          size_t size, size_t capacity);

  LimitNotices* notices_ = nullptr;
  ObjectTable& objects_;
  Scheduler& scheduler_;
  std::map<CallToken, PendingCall> calls_;
  std::deque<std::function<void()>> systemWork_;
  CallToken nextCall_ = 1;
};

}  // namespace platform
