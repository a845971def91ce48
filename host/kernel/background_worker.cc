/*
 * Hands blocking work to one thread and brings the completions back to the event loop. Run queues
 * a piece and wakes Serve, which runs the work unlocked, moves the piece to the finished queue and
 * writes the eventfd; the loop then calls RunFinished. The mutex guards both queues and the stop
 * flag.
 */
#include "host/kernel/background_worker.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "host/kernel/event_loop.h"

namespace platform {

BackgroundWorker::~BackgroundWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wanted_.notify_one();
  // Joined before the eventfd is closed, because Serve still writes to it while it drains the
  // queue.
  if (thread_.joinable()) thread_.join();
  if (wakeFd_ >= 0) {
    loop_.Unwatch(wakeFd_);
    (void)::close(wakeFd_);
  }
}

bool BackgroundWorker::Start() {
  if (started_) return true;
  if (failed_) return false;
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0 || !loop_.Watch(wakeFd_, EPOLLIN, [this](uint32_t) { RunFinished(); })) {
    if (wakeFd_ >= 0) (void)::close(wakeFd_);
    wakeFd_ = -1;
    failed_ = true;
    return false;
  }
  thread_ = std::thread([this] { Serve(); });
  started_ = true;
  return true;
}

void BackgroundWorker::Run(std::function<void()> work, std::function<void()> done) {
  if (!Start()) {
    work();
    done();
    return;
  }
  ++outstanding_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(Piece{std::move(work), std::move(done)});
  }
  wanted_.notify_one();
}

void BackgroundWorker::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Whatever was handed over is done before the thread ends: a save the
    // module is waiting for must reach the medium even as kineta exits.
    wanted_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (waiting_.empty()) return;
    Piece piece = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    piece.work();
    piece.work = nullptr;  // what the work held goes here, off the loop
    lock.lock();
    finished_.push_back(std::move(piece));
    // Writes add up in the eventfd's counter, so one wake-up may stand for several pieces;
    // RunFinished therefore takes the whole queue.
    const uint64_t one = 1;
    (void)::write(wakeFd_, &one, sizeof(one));
  }
}

void BackgroundWorker::RunFinished() {
  uint64_t count = 0;
  (void)::read(wakeFd_, &count, sizeof(count));
  std::deque<Piece> finished;
  {
    // The queue is swapped out so that completions run unlocked: one that calls Run would
    // otherwise deadlock on the mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    finished.swap(finished_);
  }
  for (Piece& piece : finished) {
    --outstanding_;
    piece.done();
  }
}

}  // namespace platform
