/*
 * Keeps a bounded queue of frames behind one mutex: Add appends and wakes the readers, After
 * sleeps until a frame newer than the caller's number exists, and Close ends every wait.
 */
#include "web/live_history.h"

#include <algorithm>

namespace web {

void LiveHistory::Add(const LiveFrame& frame) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    frames_.push_back(frame);
    if (frames_.size() > kKeptFrames) frames_.pop_front();
  }
  added_.notify_all();
}

std::vector<LiveFrame> LiveHistory::After(uint64_t after, size_t most,
                                          std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto hasNewer = [&] { return closed_ || (!frames_.empty() && frames_.back().frame > after); };
  // A timeout and a close both give an empty vector; Closed() tells them apart.
  if (!added_.wait_for(lock, wait, hasNewer) || closed_) return {};
  // Frames are in order: the first newer one is found by its number.
  const auto first = std::upper_bound(
      frames_.begin(), frames_.end(), after,
      [](uint64_t number, const LiveFrame& frame) { return number < frame.frame; });
  // With frames 5 to 9 kept, `after` 6 and `most` 2, this returns 7 and 8.
  const size_t count = std::min(most, static_cast<size_t>(frames_.end() - first));
  return std::vector<LiveFrame>(first, first + static_cast<std::ptrdiff_t>(count));
}

void LiveHistory::Close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  added_.notify_all();
}

bool LiveHistory::Closed() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace web
