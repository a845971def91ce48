/*
 * Runs queued jobs one at a time on a thread of its own and records each change of state as a
 * numbered event. Add queues a job under a free name, RunJobs takes them in order, and readers
 * poll or wait for events by number. `mutex_` guards the queue, the running name and the events,
 * and is released while a job works.
 */
#include "web/test_queue.h"

#include <map>

namespace web {

const char* TestStateName(TestState state) {
  switch (state) {
    case TestState::kQueued:
      return "queued";
    case TestState::kRunning:
      return "running";
    case TestState::kDone:
      return "done";
    case TestState::kFailed:
      return "failed";
  }
  return "failed";
}

// The thread starts at once, so `thread_` must be declared after the members RunJobs uses.
TestQueue::TestQueue() : thread_([this] { RunJobs(); }) {}

TestQueue::~TestQueue() {
  Stop();
}

// The caller holds `mutex_`.
bool TestQueue::PendingLocked(const std::string& name) const {
  if (name == running_) return true;
  for (const Job& job : waiting_) {
    if (job.name == name) return true;
  }
  return false;
}

bool TestQueue::Add(const std::string& kind, const std::string& base, const Taken& taken, Work work,
                    std::string* name) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_ || waiting_.size() >= kMostWaiting) return false;
  std::string candidate = base;
  // `taken` runs under `mutex_`, so it must not call the queue's locking methods. With "a" pending
  // and "a-2" taken, the job becomes "a-3".
  for (int n = 2; PendingLocked(candidate) || taken(candidate); ++n) {
    candidate = base + "-" + std::to_string(n);
  }
  waiting_.push_back({kind, candidate, std::move(work)});
  NoteLocked(waiting_.back(), TestState::kQueued);
  *name = candidate;
  wake_.notify_one();
  return true;
}

void TestQueue::NoteLocked(const Job& job, TestState state, const std::string& error) {
  events_.push_back({++lastEvent_, job.kind, job.name, state, error});
  // The oldest event goes first; numbers are not reused, so a reader's last number stays valid.
  if (events_.size() > kKeptEvents) events_.pop_front();
  eventCame_.notify_all();
}

std::vector<TestEvent> TestQueue::EventsAfter(uint64_t after) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<TestEvent> events;
  for (const TestEvent& event : events_) {
    if (event.number > after) events.push_back(event);
  }
  return events;
}

uint64_t TestQueue::LastEventNumber() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastEvent_;
}

void TestQueue::WaitForEventAfter(uint64_t after, std::chrono::milliseconds wait) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once if a newer event exists, and does not say whether the time ran out.
  eventCame_.wait_for(lock, wait, [&] { return lastEvent_ > after; });
}

std::vector<TestEvent> TestQueue::Recent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::map<std::string, size_t> latest;  // name -> index in `events`
  std::vector<TestEvent> events;
  for (const TestEvent& event : events_) {
    // The kind keeps equal names apart. The latest state replaces the earlier one in place: a
    // queued, b queued, a running gives a running, b queued.
    const std::string key = event.kind + "/" + event.name;
    const auto found = latest.find(key);
    if (found == latest.end()) {
      latest[key] = events.size();
      events.push_back(event);
    } else {
      events[found->second] = event;
    }
  }
  return events;
}

void TestQueue::RunJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    running_ = job.name;
    NoteLocked(job, TestState::kRunning);
    // Unlocked so that Add, the readers and Stop can proceed during a long job; `running_` keeps
    // its name reserved meanwhile.
    lock.unlock();
    std::string error;
    const bool ok = job.work(job.name, &error);
    lock.lock();
    running_.clear();
    NoteLocked(job, ok ? TestState::kDone : TestState::kFailed, ok ? "" : error);
  }
}

void TestQueue::Stop(const std::function<void()>& interrupt) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A second Stop, such as the destructor's, notes no further failures.
    if (!stopping_) {
      stopping_ = true;
      for (const Job& job : waiting_) NoteLocked(job, TestState::kFailed, "not run: kineta ended");
      waiting_.clear();
    }
    wake_.notify_all();
  }
  // Called without the lock, before the join, which waits for the running job to end.
  if (interrupt) interrupt();
  if (thread_.joinable()) thread_.join();
}

}  // namespace web
