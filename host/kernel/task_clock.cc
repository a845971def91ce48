#include "host/kernel/task_clock.h"

#include <algorithm>

namespace platform {

void TaskClock::ScheduleAt(uint64_t atMicros, TimerQueue::Task task) {
  if (!fast_) {
    (void)loop_.AddTimer(atMicros, std::move(task));
    return;
  }
  // A task for the past runs at the current time, after those already due.
  (void)virtualTasks_.Add(std::max(atMicros, virtualNow_), std::move(task));
}

void TaskClock::AdvanceToNextTask() {
  if (virtualTasks_.Empty()) return;
  virtualNow_ = std::max(virtualNow_, virtualTasks_.NextDue());
  for (auto& task : virtualTasks_.TakeDue(virtualNow_)) task();
}

}  // namespace platform
