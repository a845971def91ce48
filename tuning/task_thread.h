#pragma once
// Work handed off the thread that runs a batch of sessions: the batch's
// thread reaps each ended session and starts the next at once, while this
// thread reads what the ended one left and removes its folder (on a disk that
// discards freed blocks a removal waits for the device), so the sessions'
// CPUs never wait for that and the batch has no long tail of it at its end.
// Tasks run one at a time in the order they were added; `Finish` (or the
// destructor) returns once every task added has run.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tools {

class TaskThread {
 public:
  TaskThread() = default;
  ~TaskThread() { Finish(); }
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  // Without a thread (it could not be started) the task runs at once, here.
  void Add(std::function<void()> task);
  void Finish();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable wanted_;
  std::deque<std::function<void()>> waiting_;
  bool finishing_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace tools
