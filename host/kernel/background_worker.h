#pragma once
// Work that may block (a disk's sync) done on a thread of its own, one piece
// at a time in the order it was handed over, each piece followed by its
// completion run back in the loop. The loop hears of finished work through
// an eventfd it watches, so it never waits for the thread: the robot's
// frames keep their deadlines while a slow medium syncs.
//
// The thread runs only the work; the completions, and everything they touch,
// stay in the loop's thread. Destroying the worker finishes the work already
// handed over (a save in flight still reaches the medium) and drops the
// completions that have not run.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class EventLoop;

class BackgroundWorker {
 public:
  explicit BackgroundWorker(EventLoop& loop) : loop_(loop) {}
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Runs `work` on the thread, then `done` in the loop. Without a thread
  // (it could not be started) both run at once, in the caller's thread.
  void Run(std::function<void()> work, std::function<void()> done);
  // No work is waiting, running or owed its completion.
  bool Idle() const { return outstanding_ == 0; }

 private:
  struct Piece {
    std::function<void()> work;
    std::function<void()> done;
  };

  // Starts the thread and watches its eventfd; false when either cannot be.
  bool Start();
  void Serve();
  // In the loop: the completions of the pieces the thread has finished.
  void RunFinished();

  EventLoop& loop_;
  int wakeFd_ = -1;
  bool started_ = false;
  bool failed_ = false;
  size_t outstanding_ = 0;  // touched by the loop's thread only

  std::mutex mutex_;
  std::condition_variable wanted_;
  std::deque<Piece> waiting_;   // handed over, not yet run
  std::deque<Piece> finished_;  // run, completion not yet taken by the loop
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
