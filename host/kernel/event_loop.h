#pragma once
// The kernel's one event loop: descriptors watched with epoll and wall-clock
// timers on absolute deadlines (one timerfd), all handlers run in this thread.
// Nothing a handler does may wait. The loop owns the epoll and timer
// descriptors only: it knows no object, module or message.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "host/kernel/timer_queue.h"

struct epoll_event;

namespace platform {

class EventLoop {
 public:
  using Handler = std::function<void(uint32_t events)>;

  EventLoop() = default;
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  [[nodiscard]] bool Open();

  // False when the descriptor cannot be watched (a regular file or /dev/null:
  // always ready, so callers use it directly).
  [[nodiscard]] bool Watch(int fd, uint32_t events, Handler handler);
  void Modify(int fd, uint32_t events);
  void Unwatch(int fd);

  // Microseconds of CLOCK_MONOTONIC since Open().
  uint64_t WallMicros() const;
  TimerQueue::TimerId AddTimer(uint64_t atWallMicros, TimerQueue::Task task);
  void CancelTimer(TimerQueue::TimerId id) { timers_.Cancel(id); }

  // Whether the loop polls briefly after activity before it sleeps (the
  // default). A loop that shares its one CPU with the processes it waits for
  // must not: its polling would hold the CPU they need to answer.
  void SetPollBeforeSleep(bool poll) { pollBeforeSleep_ = poll; }

  // Waits for events (not at all when `mayBlock` is false) and runs their
  // handlers and every due timer.
  void RunOnce(bool mayBlock) { RunOnceWithin(mayBlock ? -1 : 0); }
  // The same, waiting at most `milliseconds` (-1: no limit).
  void RunOnceWithin(int milliseconds);
  // When the next wall-clock timer is due (WallMicros), or UINT64_MAX.
  uint64_t NextTimerMicros() const;

 private:
  void ArmTimer();
  void RunDueTimers();
  // epoll_wait, polling briefly after recent activity before it blocks.
  int Wait(epoll_event* events, int capacity, int milliseconds);

  int epollFd_ = -1;
  int timerFd_ = -1;
  uint64_t startNanos_ = 0;
  TimerQueue timers_;
  uint64_t armedFor_ = UINT64_MAX;
  uint64_t lastEventNanos_ = 0;
  bool pollBeforeSleep_ = true;
  // Shared so a handler that unwatches its own descriptor stays alive until it returns.
  std::map<int, std::shared_ptr<Handler>> handlers_;
};

}  // namespace platform
