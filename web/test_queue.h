#pragma once
// The tests started from the page, run one at a time in a thread of the
// queue's own, in the order they came: one runs, at most kMostWaiting wait,
// and one more is refused at once (the page says so) rather than piling up
// minutes of work nobody watches. Each test's progress (queued, running,
// done, failed) is kept as a numbered event for the page's event stream.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace web {

enum class TestState { kQueued, kRunning, kDone, kFailed };
const char* TestStateName(TestState state);

struct TestEvent {
  uint64_t number = 0;  // from 1, one more for each event
  std::string kind;     // "run" (a step test) or "grid"
  std::string name;     // the run's data file, or the grid's folder
  TestState state = TestState::kQueued;
  std::string error;  // why it failed
};

class TestQueue {
 public:
  static constexpr size_t kMostWaiting = 8;
  // Events kept for streams that come late or fall behind.
  static constexpr size_t kKeptEvents = 256;

  // Runs the test; false with a one-line reason.
  using Work = std::function<bool(const std::string& name, std::string* error)>;
  // Whether a name is taken by what is already there (a data file, a grid).
  using Taken = std::function<bool(const std::string& name)>;

  TestQueue();
  ~TestQueue();  // Stop()
  TestQueue(const TestQueue&) = delete;
  TestQueue& operator=(const TestQueue&) = delete;

  // Queues `work` under `base` or, when that is taken (by `taken` or by a test
  // still queued or running), `base-2`, `base-3`, ...; false when kMostWaiting
  // tests wait already or the queue has stopped.
  [[nodiscard]] bool Add(const std::string& kind, const std::string& base, const Taken& taken,
                         Work work, std::string* name);

  // The events numbered above `after`, oldest first.
  std::vector<TestEvent> EventsAfter(uint64_t after) const;
  uint64_t LastEventNumber() const;
  // Returns once an event numbered above `after` is there, or `wait` has passed.
  void WaitForEventAfter(uint64_t after, std::chrono::milliseconds wait) const;
  // The latest event of each test still queued or running, and of the last
  // ones that ended, oldest first.
  std::vector<TestEvent> Recent() const;

  // Takes no more tests, drops the waiting ones (each a failed event) and
  // waits for the running one; `interrupt` is called first, to end it soon.
  void Stop(const std::function<void()>& interrupt = {});

 private:
  struct Job {
    std::string kind;
    std::string name;
    Work work;
  };
  void RunJobs();
  void NoteLocked(const Job& job, TestState state, const std::string& error = "");
  bool PendingLocked(const std::string& name) const;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable eventCame_;
  std::deque<Job> waiting_;
  std::string running_;  // the name of the test that runs, empty when none
  bool stopping_ = false;
  std::deque<TestEvent> events_;
  uint64_t lastEvent_ = 0;
  std::thread thread_;
};

}  // namespace web
