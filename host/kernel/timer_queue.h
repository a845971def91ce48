#pragma once
// Tasks ordered by due time, ties broken by the order they were added, so two
// runs that add the same tasks run them in the same order. The queue owns the
// tasks only; it keeps no time of its own and runs nothing by itself.

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace platform {

class TimerQueue {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  TimerId Add(uint64_t atMicros, Task task);
  void Cancel(TimerId id);
  bool Empty() const { return tasks_.empty(); }
  // Due time of the earliest task; only meaningful when not Empty().
  uint64_t NextDue() const { return tasks_.begin()->first.first; }
  // Removes and returns, in order, every task due at or before `nowMicros`.
  std::vector<Task> TakeDue(uint64_t nowMicros);

 private:
  using Key = std::pair<uint64_t, TimerId>;
  std::map<Key, Task> tasks_;
  std::map<TimerId, uint64_t> dueOf_;
  TimerId nextId_ = 1;
};

}  // namespace platform
