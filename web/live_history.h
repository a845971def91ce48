#pragma once
// The last ten seconds of live frames, kept by the web side. The pump thread
// moves frames from the ring in here; every client's stream reads from here at
// its own pace, so a slow client only skips frames of its own (its cursor is
// moved up to the oldest frame still kept) and never holds up another.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "web/live_frame.h"

namespace web {

class LiveHistory {
 public:
  // 10 s of 8 ms frames.
  static constexpr size_t kKeptFrames = 1250;

  void Add(const LiveFrame& frame);

  // Frames with a number above `after`, oldest first, at most `most`; waits up
  // to `wait` for one to come. Empty when none came or the history closed.
  std::vector<LiveFrame> After(uint64_t after, size_t most, std::chrono::milliseconds wait);

  // Wakes every waiting stream for good (the server stops).
  void Close();
  bool Closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable added_;
  std::deque<LiveFrame> frames_;
  bool closed_ = false;
};

}  // namespace web
