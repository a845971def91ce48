#pragma once
// The robot's time as system objects see it. In real time it is the wall clock
// and tasks are loop timers on absolute deadlines; in fast mode it is virtual:
// it stands still until the kernel finds every module idle and moves it to the
// next task's due time.
// The clock owns the robot's time and its tasks; it does not decide when the
// modules are idle (the scheduler does) and runs no module.

#include <cstdint>
#include <functional>

#include "host/kernel/event_loop.h"
#include "host/kernel/timer_queue.h"

namespace platform {

class TaskClock {
 public:
  TaskClock(EventLoop& loop, bool fast) : loop_(loop), fast_(fast) {}

  bool Fast() const { return fast_; }
  uint64_t NowMicros() const { return fast_ ? virtualNow_ : loop_.WallMicros(); }
  void ScheduleAt(uint64_t atMicros, TimerQueue::Task task);

  // Fast mode: whether a task waits, and when it is due.
  bool HasTasks() const { return !virtualTasks_.Empty(); }
  uint64_t NextDue() const { return virtualTasks_.NextDue(); }
  // Fast mode: moves time to the next due task and runs every task due then.
  void AdvanceToNextTask();

 private:
  EventLoop& loop_;
  bool fast_;
  uint64_t virtualNow_ = 0;
  TimerQueue virtualTasks_;
};

}  // namespace platform
