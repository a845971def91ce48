/*
 * Keeps tasks in a map sorted by due time and then ID, beside a second map from ID to due time
 * that lets Cancel rebuild the key; both must change together.
 */
#include "host/kernel/timer_queue.h"

namespace platform {

TimerQueue::TimerId TimerQueue::Add(uint64_t atMicros, Task task) {
  const TimerId id = nextId_++;
  tasks_.emplace(Key{atMicros, id}, std::move(task));
  dueOf_.emplace(id, atMicros);
  return id;
}

void TimerQueue::Cancel(TimerId id) {
  // An ID already taken or cancelled is ignored.
  const auto due = dueOf_.find(id);
  if (due == dueOf_.end()) return;
  tasks_.erase(Key{due->second, id});
  dueOf_.erase(due);
}

std::vector<TimerQueue::Task> TimerQueue::TakeDue(uint64_t nowMicros) {
  std::vector<Task> due;
  while (!tasks_.empty() && tasks_.begin()->first.first <= nowMicros) {
    auto first = tasks_.begin();
    dueOf_.erase(first->first.second);
    due.push_back(std::move(first->second));
    tasks_.erase(first);
  }
  return due;
}

}  // namespace platform
