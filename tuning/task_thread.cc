/*
 * Runs queued closures in order on one worker thread, which the first Add starts and Finish drains
 * and joins; Add and Finish touch the thread handle without the lock, so both belong to one
 * calling thread.
 */
#include "tuning/task_thread.h"

#include <system_error>
#include <utility>

namespace tools {

void TaskThread::Add(std::function<void()> task) {
  if (!thread_.joinable() && !failed_) {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      failed_ = true;
    }
  }
  if (failed_) {
    task();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(task));
  }
  wanted_.notify_one();
}

void TaskThread::Finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finishing_ = true;
  }
  wanted_.notify_one();
  thread_.join();
  finishing_ = false;  // a later Add starts a new thread
}

void TaskThread::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wanted_.wait(lock, [this] { return finishing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // finishing, and everything added has run
    std::function<void()> task = std::move(waiting_.front());
    waiting_.pop_front();
    // The task runs unlocked, so Add can queue more work meanwhile instead of waiting for it.
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace tools
